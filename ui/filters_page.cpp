// The "DirectShow Filters" page of the settings dialog.
#include <objbase.h>
#include <uxtheme.h>

#include <algorithm>

#include "app/device_enum.h"
#include "app/tuner_manager.h"
#include "resources/dialogs_ids.h"
#include "ui/settings_dialog.h"
#include "ui/ui_hooks.h"

namespace {

// A device list of the enumerators while the page is open.
struct DeviceList {
  TunerEntry* entries = nullptr;
  UINT count = 0;

  void Free() {
    CoTaskMemFree(entries);
    entries = nullptr;
    count = 0;
  }
};

DeviceList g_Tuners;
DeviceList g_VideoDecoders;
DeviceList g_AudioDecoders;

template <size_t N>
bool SameName(const char16_t (&a)[N], const char16_t* b, size_t bCapacity) {
  for (size_t i = 0; i < N && i < bCapacity; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;  // equal over the shorter field
}

// Copies a name into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyName(char16_t (&to)[N], const char16_t* from, size_t fromCapacity) {
  size_t i = 0;
  for (; i + 1 < N && i < fromCapacity && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

constexpr size_t kDisplayChars = sizeof(TunerEntry::DisplayName) / sizeof(char16_t);

// Fills a box with the friendly names of a list and selects the entry named `current` (the
// display name), else entry 0.
void FillBox(HWND box, const DeviceList& list, const char16_t* current, size_t currentCapacity) {
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  int selected = 0;
  for (UINT i = 0; i < list.count; ++i) {
    // The friendly name is a terminated field of its own.
    wchar_t name[std::size(TunerEntry{}.FriendlyName)] = {};
    for (size_t k = 0; k + 1 < std::size(name) && list.entries[i].FriendlyName[k]; ++k)
      name[k] = wchar_t(list.entries[i].FriendlyName[k]);
    const LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (index < 0) continue;
    SendMessageW(box, CB_SETITEMDATA, WPARAM(index), LPARAM(i));
    if (current && SameName(list.entries[i].DisplayName, current, currentCapacity)) selected = int(index);
  }
  SendMessageW(box, CB_SETCURSEL, WPARAM(selected), 0);
}

// The list entry of the box's selection, or null.
const TunerEntry* Selected(HWND box, const DeviceList& list) {
  const LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (index < 0) return nullptr;
  const LRESULT item = SendMessageW(box, CB_GETITEMDATA, WPARAM(index), 0);
  if (item < 0 || UINT(item) >= list.count) return nullptr;
  return &list.entries[item];
}

using Enumerator = HRESULT (*)(TunerEntry** list, UINT* count, DWORD threshold);

// Lists the decoders again for the "Show All" state and keeps the decoder that was selected
// (else the one chosen before) when it is still listed.
void FillDecoders(HWND page, int boxId, int showAllId, DeviceList& list, Enumerator enumerate, const char16_t* chosen) {
  HWND box = GetDlgItem(page, boxId);
  char16_t current[kDisplayChars] = {};
  if (const TunerEntry* selected = Selected(box, list))
    CopyName(current, selected->DisplayName, kDisplayChars);
  else if (chosen)
    CopyName(current, chosen, kDecoderNameChars);
  list.Free();
  const bool showAll = IsDlgButtonChecked(page, showAllId) == BST_CHECKED;
  enumerate(&list.entries, &list.count, DecoderMeritThreshold(showAll));
  FillBox(box, list, current, kDisplayChars);
}

void FillRenderers(HWND box, uint32_t current) {
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  DetectVideoRenderers();
  int selected = 0;
  for (uint32_t i = 0; i < g_RendererChoiceCount && i < std::size(g_RendererChoices); ++i) {
    const uint32_t type = g_RendererChoices[i];
    const LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RendererName(type)));
    if (index < 0) continue;
    SendMessageW(box, CB_SETITEMDATA, WPARAM(index), LPARAM(type));
    if (type == current) selected = int(index);
  }
  SendMessageW(box, CB_SETCURSEL, WPARAM(selected), 0);
}

void InitPage(HWND page) {
  if (g_UiHooks.hasCommonControls6 && g_UiHooks.hasCommonControls6()) EnableThemeDialogTexture(page, ETDT_ENABLETAB);
  TunerManager* manager = g_tunerManager;
  const OptionsBlock* options = manager ? &manager->options : nullptr;

  g_Tuners.Free();
  EnumTuners(&g_Tuners.entries, &g_Tuners.count);
  const char16_t* firstTuner = manager && manager->tunerCount > 0 ? manager->tuners[0].DisplayName : nullptr;
  FillBox(GetDlgItem(page, IDC_FILTERS_TUNER), g_Tuners, firstTuner, kDisplayChars);

  CheckDlgButton(page, IDC_FILTERS_VIDEO_ALL, options && options->ShowAllVideoDecoders ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_FILTERS_AUDIO_ALL, options && options->ShowAllAudioDecoders ? BST_CHECKED : BST_UNCHECKED);
  g_VideoDecoders.Free();
  g_AudioDecoders.Free();
  FillDecoders(page, IDC_FILTERS_VIDEO, IDC_FILTERS_VIDEO_ALL, g_VideoDecoders, EnumVideoDecoders,
               manager ? manager->videoDecoder : nullptr);
  FillDecoders(page, IDC_FILTERS_AUDIO, IDC_FILTERS_AUDIO_ALL, g_AudioDecoders, EnumAudioDecoders,
               manager ? manager->audioDecoder : nullptr);

  FillRenderers(GetDlgItem(page, IDC_FILTERS_RENDERER), options ? options->RendererType : 0);
}

// The page chooses the first tuner. Tuners after it (a file may configure several) are kept, but
// never twice the one just chosen; each keeps its last channel, the chosen one its own when it was
// configured already, else the first entry's. With no tuner to choose, the first entry goes and the
// others move up.
void ApplyTuner(TunerManager& manager, const TunerEntry* chosen) {
  TunerEntry tuners[kMaxTuners];
  TuneRequest channels[kMaxTuners];
  uint32_t count = 0;
  const uint32_t configured = std::min(manager.tunerCount, kMaxTuners);
  if (chosen) {
    tuners[0] = {};
    CopyName(tuners[0].FriendlyName, chosen->FriendlyName, std::size(chosen->FriendlyName));
    CopyName(tuners[0].DisplayName, chosen->DisplayName, std::size(chosen->DisplayName));
    channels[0] = manager.tunerChannels[0];
    for (uint32_t i = 0; i < configured; ++i)
      if (SameName(manager.tuners[i].DisplayName, chosen->DisplayName, kDisplayChars)) {
        channels[0] = manager.tunerChannels[i];
        break;
      }
    count = 1;
  }
  for (uint32_t i = 1; i < configured; ++i) {
    if (chosen && SameName(manager.tuners[i].DisplayName, chosen->DisplayName, kDisplayChars)) continue;
    tuners[count] = manager.tuners[i];
    channels[count] = manager.tunerChannels[i];
    ++count;
  }
  std::copy(tuners, tuners + count, manager.tuners);
  std::copy(channels, channels + count, manager.tunerChannels);
  manager.tunerCount = count;
}

void Apply(HWND page) {
  TunerManager* manager = g_tunerManager;
  if (!manager) return;
  ApplyTuner(*manager, Selected(GetDlgItem(page, IDC_FILTERS_TUNER), g_Tuners));

  const TunerEntry* video = Selected(GetDlgItem(page, IDC_FILTERS_VIDEO), g_VideoDecoders);
  CopyName(manager->videoDecoder, video ? video->DisplayName : u"", video ? kDisplayChars : 1);
  manager->options.ShowAllVideoDecoders = IsDlgButtonChecked(page, IDC_FILTERS_VIDEO_ALL) == BST_CHECKED;
  const TunerEntry* audio = Selected(GetDlgItem(page, IDC_FILTERS_AUDIO), g_AudioDecoders);
  CopyName(manager->audioDecoder, audio ? audio->DisplayName : u"", audio ? kDisplayChars : 1);
  manager->options.ShowAllAudioDecoders = IsDlgButtonChecked(page, IDC_FILTERS_AUDIO_ALL) == BST_CHECKED;

  HWND renderers = GetDlgItem(page, IDC_FILTERS_RENDERER);
  const LRESULT index = SendMessageW(renderers, CB_GETCURSEL, 0, 0);
  if (index >= 0) manager->options.RendererType = uint32_t(SendMessageW(renderers, CB_GETITEMDATA, WPARAM(index), 0));
}

}  // namespace

INT_PTR CALLBACK FiltersPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitPage(page);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          Apply(page);
          return TRUE;
        case IDC_FILTERS_VIDEO_ALL:
          if (HIWORD(wParam) == BN_CLICKED)
            FillDecoders(page, IDC_FILTERS_VIDEO, IDC_FILTERS_VIDEO_ALL, g_VideoDecoders, EnumVideoDecoders,
                         g_tunerManager ? g_tunerManager->videoDecoder : nullptr);
          return TRUE;
        case IDC_FILTERS_AUDIO_ALL:
          if (HIWORD(wParam) == BN_CLICKED)
            FillDecoders(page, IDC_FILTERS_AUDIO, IDC_FILTERS_AUDIO_ALL, g_AudioDecoders, EnumAudioDecoders,
                         g_tunerManager ? g_tunerManager->audioDecoder : nullptr);
          return TRUE;
      }
      break;
    case WM_DESTROY:
      g_Tuners.Free();
      g_VideoDecoders.Free();
      g_AudioDecoders.Free();
      break;
  }
  return FALSE;
}
