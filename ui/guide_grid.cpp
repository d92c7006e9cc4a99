/*
 * Turns the shared channel list into rows of event copies and hands out the numbered slots that
 * tie those copies to cell windows. Building makes two walks under one lock: the first finds where
 * the range ends, the second copies the events that overlap it and fills the holes. The layout
 * later stores slots in the copies and raw pointers to them in the grid, so the rows must not be
 * resized until ReleaseGuideRows has given the slots back.
 */
#include "ui/guide_grid.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/gps_time.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

// Both walks of BuildGuideGrid use this test under the same lock, so the count reserved by the
// first is the number of rows added by the second.
bool ShownInGuide(const ChannelNode& channel) { return channel.record.enabled && !channel.events.Empty(); }

void Insert(GuideRow* row, const GuideEvent& event) {
  // upper_bound places an equal start after those already there: 200 put into 100, 200, 200 goes
  // last.
  auto at = std::upper_bound(row->events.begin(), row->events.end(), event.start,
                             [](int64_t start, const GuideEvent& e) { return start < e.start; });
  row->events.insert(at, event);
}

GuideEvent CopyEvent(const EventRecord& e) {
  GuideEvent copy{};
  copy.start = GpsToUnix(e.start);
  copy.duration = e.duration;
  copy.sourceId = e.sourceId;
  copy.eventId = e.eventId;
  copy.slot = kNoCellSlot;
  std::copy(std::begin(e.title), std::end(e.title), copy.title);
  // The last unit is overwritten with 0, so readers find an end even when the source text has
  // none.
  copy.title[std::size(copy.title) - 1] = 0;
  std::copy(std::begin(e.rating), std::end(e.rating), copy.rating);
  copy.rating[std::size(copy.rating) - 1] = 0;
  return copy;
}

// The gaps of a row with copies, as [start, end) pairs, from the copies as they stand.
void FillGaps(GuideRow* row, int64_t rangeStart, int64_t rangeEnd) {
  if (row->events.empty()) {
    AddNoDataEvent(row, rangeStart, rangeEnd);
    return;
  }
  // Gaps are collected first because AddNoDataEvent inserts into the very vector being read. For
  // the range 0 to 100 with events 10-30 and 50-100, they are 0-10 and 30-50.
  std::vector<std::pair<int64_t, int64_t>> gaps;
  const std::vector<GuideEvent>& e = row->events;
  if (rangeStart < e.front().start) gaps.emplace_back(rangeStart, e.front().start);
  if (e.back().End() < rangeEnd) gaps.emplace_back(e.back().End(), rangeEnd);
  for (size_t i = 0; i + 1 < e.size(); ++i)
    if (e[i].End() < e[i + 1].start) gaps.emplace_back(e[i].End(), e[i + 1].start);
  for (const auto& [start, end] : gaps) AddNoDataEvent(row, start, end);
}

}  // namespace

int32_t GuideGrid::TakeSlot() {
  for (int32_t slot = 0; slot < kGuideCellSlots; ++slot) {
    if (slotInUse[slot]) continue;
    slotInUse[slot] = 1;
    ++slotsInUse;
    return slot;
  }
  return kNoCellSlot;
}

void GuideGrid::ReleaseSlot(int32_t slot) {
  // Releasing a free or invalid slot does nothing, so slotsInUse cannot be lowered twice for one
  // slot.
  if (slot < 0 || slot >= kGuideCellSlots || !slotInUse[slot]) return;
  slotInUse[slot] = 0;
  --slotsInUse;
  // The window is forgotten, not destroyed; whoever has to destroy it must have taken the handle
  // before.
  cells[slot] = nullptr;
  cellEvent[slot] = nullptr;
  cellChannel[slot] = 0;
  cellRow[slot] = 0;
}

void AddNoDataEvent(GuideRow* row, int64_t start, int64_t end) {
  GuideEvent filler{};
  filler.start = start;
  // A reversed span becomes 0 seconds; without the limit, -60 would wrap to 4294967236.
  filler.duration = uint32_t(std::max<int64_t>(0, end - start));
  filler.slot = kNoCellSlot;
  static constexpr char16_t kNoData[] = u"no data";
  std::copy(std::begin(kNoData), std::end(kNoData), filler.title);
  Insert(row, filler);
}

void BuildGuideGrid(GuideGrid* grid, GuideViewState* view) {
  ReleaseGuideRows(grid);
  grid->view = view;
  const int64_t rangeStart = view->rangeStart;
  ChannelListGuard lock;
  // First walk: the rows, and the end of the last known programme.
  int64_t latest = rangeStart;
  size_t rowCount = 0;
  {
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* channel = channels.TakeNext()) {
      if (!ShownInGuide(*channel)) continue;
      ++rowCount;
      SortedList<EventRecord>::Walk events(channel->events);
      while (EventRecord* e = events.TakeNext()) latest = std::max(latest, GpsToUnix(e->start) + e->duration);
    }
  }
  view->rangeEnd = uint32_t(std::min(latest, rangeStart + int64_t(kGuideWeek)));
  const int64_t rangeEnd = view->rangeEnd;

  // Second walk: the copies that overlap the range, row by row in channel order.
  grid->rows.reserve(rowCount);
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (!ShownInGuide(*channel)) continue;
    GuideRow& row = grid->rows.emplace_back();
    row.channel.tune = channel->record.tune;
    std::copy(std::begin(channel->record.name), std::end(channel->record.name), row.channel.name);
    row.channel.name[std::size(row.channel.name) - 1] = 0;
    SortedList<EventRecord>::Walk events(channel->events);
    while (EventRecord* e = events.TakeNext()) {
      GuideEvent copy = CopyEvent(*e);
      // Touching is not overlapping: an event that ends exactly at rangeStart is left out. One
      // that straddles an edge is kept at its full length.
      if (copy.start < rangeEnd && rangeStart < copy.End()) Insert(&row, copy);
    }
    // A channel whose events all lie outside the range still gets a row, with one filler over the
    // whole range.
    FillGaps(&row, rangeStart, rangeEnd);
  }
}

void ReleaseGuideRows(GuideGrid* grid) {
  for (GuideRow& row : grid->rows)
    for (GuideEvent& e : row.events)
      if (e.slot != kNoCellSlot) {
        grid->ReleaseSlot(e.slot);
        e.slot = kNoCellSlot;
      }
  // The view's selection must not outlive the copies it points at.
  if (GuideViewState* view = grid->view) {
    // Several grids can share one view, so a selection that points into another grid's rows is
    // left alone. The addresses must be compared before the rows are cleared.
    bool ours = false;
    for (const GuideRow& row : grid->rows) {
      ours = ours || view->selectedChannel == &row.channel;
      for (const GuideEvent& e : row.events) ours = ours || view->selectedEvent == &e;
    }
    if (ours) view->ClearSelection();
  }
  grid->rows.clear();
  grid->rows.shrink_to_fit();
}
