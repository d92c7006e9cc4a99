/*
 * Fills a modal dialog once, at WM_INITDIALOG, and then only waits for OK or Cancel.
 * ShowCurrentChannel finds the watched channel's node in the shared list, and Show writes its
 * fields into the controls while the list lock is still held, because the node and its texts
 * belong to the list. With no graph or no match the controls are not touched.
 */
#include "ui/channel_properties_dialog.h"

#include <iterator>

#include "app/center_window.h"
#include "common/format_text.h"
#include "resources/dialogs_ids.h"
#include "tables/names/channel_map_name.h"
#include "tables/names/modulation_name.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "ui/current_graph.h"

namespace {

// The static shows "&&" as one ampersand.
const wchar_t* ServiceTypeName(uint8_t type) {
  // The type is the index, so 3 gives "Audio". From 7 up the result is null and Show prints the
  // number, as in "0x7".
  static const wchar_t* const kNames[] = {L"Reserved", L"Analog", L"Video && Audio", L"Audio", L"Data",
                                          L"0x05",     L"0x06"};
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

const wchar_t* ModulationModeName(int32_t mode) {
  static const wchar_t* const kNames[] = {L"Reserved", L"Analog", L"64-QAM", L"256-QAM", L"8-VSB", L"16-VSB"};
  // The mode is signed, so a negative value has to be ruled out before it is used as an index.
  return mode >= 0 && mode < int32_t(std::size(kNames)) ? kNames[mode] : nullptr;
}

void SetNumber(HWND dialog, int id, long long value) {
  // Room for the longest value: the lowest 64-bit number takes 20 characters with its sign, plus
  // the terminator.
  wchar_t text[24];
  FormatWide(text, std::size(text), L"%lld", value);
  SetDlgItemTextW(dialog, id, text);
}

// The channel's own extended text (ETM_id = source_id << 16), or null.
const EttRecord* ChannelText(const ChannelNode& node) {
  // Source 5 gives 0x00050000. The low half is zero for a channel's text, while ATSC sets bits
  // there for an event's. The record returned belongs to the node, so it may be used only under
  // the list lock.
  const uint32_t etmId = uint32_t(node.record.sourceId) << 16;
  SortedList<EttRecord>::Walk walk(node.texts);
  while (const EttRecord* text = walk.TakeNext())
    if (uint32_t(text->link.key) == etmId) return text;
  return nullptr;
}

void Show(HWND dialog, const ChannelNode& node) {
  const ChannelRecord& r = node.record;
  const ChannelKey key = r.Key();
  wchar_t text[64];
  FormatWide(text, std::size(text), L"%hs %d", GetChannelMapName(r.tune.channelMap), int(key.Physical()));
  SetDlgItemTextW(dialog, IDC_PROP_PHYSICAL, text);
  FormatWide(text, std::size(text), L"%d.%d", int(key.Major() & 0xFFFF), int(key.Minor()));
  SetDlgItemTextW(dialog, IDC_PROP_VIRTUAL, text);

  constexpr size_t kNameUnits = sizeof r.name / sizeof r.name[0];
  wchar_t name[kNameUnits] = {};
  // Stops one unit short, so the zero-filled array ends the text even if the stored name has no
  // terminator.
  for (size_t i = 0; i + 1 < kNameUnits && r.name[i]; ++i) name[i] = wchar_t(r.name[i]);
  SetDlgItemTextW(dialog, IDC_PROP_NAME, name);

  if (const wchar_t* type = ServiceTypeName(r.serviceType)) {
    SetDlgItemTextW(dialog, IDC_PROP_SERVICE_TYPE, type);
  } else {
    FormatWide(text, std::size(text), L"0x%X", unsigned(r.serviceType));
    SetDlgItemTextW(dialog, IDC_PROP_SERVICE_TYPE, text);
  }
  if (const wchar_t* mode = ModulationModeName(r.modulationMode)) {
    SetDlgItemTextW(dialog, IDC_PROP_MODULATION_MODE, mode);
  } else {
    FormatWide(text, std::size(text), L"0x%X", unsigned(r.modulationMode));
    SetDlgItemTextW(dialog, IDC_PROP_MODULATION_MODE, text);
  }
  FormatWide(text, std::size(text), L"%hs", GetModulationName(uint32_t(r.modulationMode)));
  SetDlgItemTextW(dialog, IDC_PROP_MODULATION, text);

  SetNumber(dialog, IDC_PROP_LEAP_SECONDS, r.gpsUtcOffset);
  SetNumber(dialog, IDC_PROP_ACCESS_CONTROLLED, r.accessControlled);
  SetNumber(dialog, IDC_PROP_HIDDEN, r.hidden);
  SetNumber(dialog, IDC_PROP_HIDE_GUIDE, r.hideGuide);
  // Four tables show as 12.
  SetNumber(dialog, IDC_PROP_GUIDE_HOURS, 3LL * r.eitCount);  // one ATSC EIT covers three hours

  const EttRecord* extended = ChannelText(node);
  SetDlgItemTextW(dialog, IDC_PROP_EXTENDED_TEXT, extended ? reinterpret_cast<const wchar_t*>(extended->text) : L"");
}

// The channel being watched: the one with its whole key; failing that, as channels were matched
// before keys told the services of one multiplex apart, the last with its physical channel and
// minor number.
void ShowCurrentChannel(HWND dialog) {
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  const ChannelKey current = graph->currentChannel.key;
  // Held until Show returns, not just for the search, since match points into the list.
  ChannelListGuard lock;
  const ChannelNode* match = nullptr;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (const ChannelNode* node = walk.TakeNext()) {
    const ChannelKey key = node->record.Key();
    if (key == current) {
      match = node;
      break;
    }
    // The walk goes on after such a match, so a later one replaces it and an exact key still wins.
    // Keys 0x1000007 and 0x2000007 match here, as they differ only above the low 24 bits.
    if ((key.value & 0xFFFFFF) == (current.value & 0xFFFFFF)) match = node;
  }
  if (match) Show(dialog, *match);
}

}  // namespace

INT_PTR CALLBACK ChannelPropertiesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CenterWindow(dialog);
      ShowCurrentChannel(dialog);
      // The focus on OK rather than on the text, which would show selected.
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE tells the dialog manager to leave the focus where it was just set; TRUE would move
      // it to the default control.
      return FALSE;
    case WM_COMMAND:
      // Esc and the close box also arrive as IDCANCEL.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}
