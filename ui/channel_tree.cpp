/*
 * Keeps the rows of a tree control and the stored channels in step through the row handle held in
 * each channel node. Inserting a row writes the handle, a zero handle marks a channel as still
 * without a row, and reading the check marks follows the handles back. The walks over the list
 * hold the list lock from start to end.
 */
#include "ui/channel_tree.h"

#include "common/format_text.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

// State image indexes of a tree with TVS_CHECKBOXES; index 0 would show no box.
constexpr int kUnchecked = 1, kChecked = 2;

// Channel maps 0 and 4 to 6 are antenna maps; 1 to 3 cable ones.
wchar_t MapLetter(uint8_t channelMap) { return channelMap >= 1 && channelMap <= 3 ? L'C' : L'A'; }

}  // namespace

// Major 7, minor 1 on physical channel 12 of an antenna map gives "00007.1 (A12) " and the name.
// The major number is cut to 16 bits, at most 65535, so five padded digits always suffice and
// sorting by text follows the major number.
void FormatChannelRow(const ChannelNode& node, wchar_t* text, size_t capacity) {
  const ChannelRecord& r = node.record;
  const ChannelKey key = r.Key();
  constexpr size_t kNameUnits = sizeof r.name / sizeof r.name[0];
  wchar_t name[kNameUnits] = {};
  // Stops one unit short of the array, so a name that fills its field still ends in the zero from
  // the initializer.
  for (size_t i = 0; i + 1 < kNameUnits && r.name[i]; ++i) name[i] = wchar_t(r.name[i]);
  const int major = int(key.Major() & 0xFFFF), minor = key.Minor();
  if (minor != 0)
    FormatWide(text, capacity, L"%05d.%d (%lc%d) %ls", major, minor, wint_t(MapLetter(r.tune.channelMap)),
               int(key.Physical()), name);
  else
    FormatWide(text, capacity, L"%05d (%lc%d) %ls", major, wint_t(MapLetter(r.tune.channelMap)), int(key.Physical()),
               name);
}

void InsertChannelRow(HWND tree, ChannelNode& node) {
  wchar_t text[64];
  FormatChannelRow(node, text, 64);
  TVINSERTSTRUCTW insert = {};
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_SORT;
  insert.item.mask = TVIF_TEXT | TVIF_STATE;
  insert.item.pszText = text;
  insert.item.stateMask = TVIS_STATEIMAGEMASK;
  insert.item.state = INDEXTOSTATEIMAGEMASK(node.record.enabled ? kChecked : kUnchecked);
  const HTREEITEM item =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  // A failed insertion returns null, which leaves the node marked as having no row, and
  // InsertMissingChannelRows tries it again.
  node.treeItem = reinterpret_cast<uintptr_t>(item);
}

void InsertMissingChannelRows(HWND tree, int physicalChannel) {
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext())
    if (node->treeItem == 0 && (physicalChannel < 0 || node->record.Key().Physical() == physicalChannel))
      InsertChannelRow(tree, *node);
}

void InsertAllChannelRows(HWND tree) {
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext()) InsertChannelRow(tree, *node);
}

void ReadChannelChecks(HWND tree) {
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext()) {
    // A channel without a row has no box to read and keeps its enabled flag, as does one whose row
    // cannot be read below.
    if (node->treeItem == 0) continue;
    TVITEMW item = {};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = reinterpret_cast<HTREEITEM>(node->treeItem);
    item.stateMask = TVIS_STATEIMAGEMASK;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) continue;
    // The index sits in bits 12 to 15 of the state: checked is 0x2000, unchecked 0x1000. Other
    // state bits are masked off before comparing.
    node->record.enabled = (item.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(kChecked) ? 1 : 0;
  }
}
