/*
 * Works out what the guide shows, as pixel positions and text, without touching a window.
 * LayoutProgrammeGrid compares each event's visibility with the slot it holds and lists the cells
 * to create, move or destroy, updating the slots and the view's selection as it goes. The caller
 * must carry out the whole list, or slots and windows no longer agree. The time header and channel
 * column come back as positioned texts. An hour is half the pane's width, so a pane spans two
 * hours.
 */
#include "ui/guide_layout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/timer_table.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "ui/local_time.h"

namespace {

void AppendFormat(std::u16string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::u16string* out, const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so the second bound stops at the
  // 127 characters that fit; a negative result appends nothing. The uint8_t cast keeps a byte such
  // as 0xE9 from becoming 0xFFE9.
  for (int i = 0; i < n && i < int(sizeof text) - 1; ++i) out->push_back(char16_t(uint8_t(text[i])));
}

void AppendUnits(std::u16string* out, const char16_t* text, size_t most) {
  for (size_t i = 0; i < most && text[i]; ++i) out->push_back(text[i]);
}

// A 64-bit pixel position as a window coordinate.
int32_t Coordinate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// The timer table is asked in local time. Without a table, or when the time cannot be converted,
// the programme counts as not recorded.
bool Recorded(const TimerTable* timers, const GuideEvent& e, uint64_t channelKey) {
  int64_t local;
  return timers && LocalSeconds(e.start, &local) && IsTimerActive(timers, local, e.duration, channelKey);
}

// "8:30 PM" of a local time.
void AppendClock(std::u16string* out, const LocalCalendar& c) {
  AppendFormat(out, "%d:%02d %s", Hour12(c.hour), c.minute, AmPm(c.hour));
}

}  // namespace

bool FindEventText(uint64_t channelKey, uint16_t sourceId, uint16_t eventId, std::u16string* text) {
  // Source 3 and event 5 give 0x00030000 | 0x14 | 2 = 0x00030016.
  const uint32_t etmId = uint32_t(sourceId) << 16 | uint32_t(eventId) << 2 | 2;
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (channel->record.Key().value != channelKey) continue;
    SortedList<EttRecord>::Walk texts(channel->texts);
    while (EttRecord* ett = texts.TakeNext()) {
      if (uint32_t(ett->link.key) != etmId) continue;
      // Copied while the lock is held, since the record belongs to the shared list.
      text->assign(ett->text);
      return true;
    }
    // Only the first channel with this key is searched.
    return false;
  }
  return false;
}

std::u16string DescribeProgramme(const GuideEvent& e, uint64_t channelKey) {
  std::u16string out;
  AppendUnits(&out, e.title, std::size(e.title));
  out.push_back(u'\n');
  LocalCalendar from{}, to{};
  // Rounded to the nearest minute, so 8:29:45 is shown as 8:30 and 8:29:20 as 8:29.
  const int64_t start = (e.start + 30) / 60 * 60, end = (e.End() + 30) / 60 * 60;
  if (ToLocalCalendar(start, &from) && ToLocalCalendar(end, &to)) {
    AppendFormat(&out, "%s %02d/%02d %d:%02d %s - %d:%02d %s ", WeekdayName(from.weekday), from.month, from.day,
                 Hour12(from.hour), from.minute, AmPm(from.hour), Hour12(to.hour), to.minute, AmPm(to.hour));
  }
  for (const char* r = e.rating; r < e.rating + sizeof e.rating && *r; ++r) out.push_back(char16_t(uint8_t(*r)));
  out.push_back(u'\n');
  std::u16string text;
  if (!FindEventText(channelKey, e.sourceId, e.eventId, &text)) text = u"No description";
  AppendUnits(&out, text.c_str(), 512);
  return out;
}

void LayoutProgrammeGrid(GuideGrid* grid, GuideViewState* view, int width, int height, const TimerTable* timers,
                         ProgrammeLayout* out) {
  out->changes.clear();
  out->selected = false;
  out->description.clear();
  // The selection is worked out afresh in each pass from selectedRow and selectedTime; it stays
  // clear when that programme is not visible.
  view->ClearSelection();
  grid->pixelsPerHour = int32_t(width * 0.5);
  const int64_t pph = grid->pixelsPerHour;
  const int32_t rowHeight = height / kGuideVisibleRows;
  const int64_t visibleStart = view->visibleStart, visibleEnd = view->visibleEnd;
  int32_t y = 0;
  for (int32_t j = 0; j < grid->RowCount(); ++j) {
    GuideRow& row = grid->rows[size_t(j)];
    const bool rowShown = view->firstVisibleRow <= j && j < view->firstVisibleRow + kGuideVisibleRows;
    const GuideEvent* previous = nullptr;
    for (GuideEvent& e : row.events) {
      const bool visible = rowShown && e.start < visibleEnd && visibleStart < e.End();
      if (!visible) {
        if (e.slot != kNoCellSlot) {
          // The handle is read into the change before ReleaseSlot sets it to null.
          out->changes.push_back(
              {ProgrammeCellChange::kDestroy, e.slot, grid->cells[e.slot], &e, 0, 0, 0, 0, false, false});
          grid->ReleaseSlot(e.slot);
          e.slot = kNoCellSlot;
        }
        previous = &e;
        continue;
      }
      ProgrammeCellChange change{};
      change.kind = ProgrammeCellChange::kMove;
      if (e.slot == kNoCellSlot) {
        e.slot = grid->TakeSlot();
        change.kind = ProgrammeCellChange::kCreate;
      }
      change.slot = e.slot;
      change.window = change.kind == ProgrammeCellChange::kMove ? grid->cells[e.slot] : nullptr;
      change.event = &e;
      // Multiplying before dividing keeps the precision. At 400 pixels an hour, a start 30 minutes
      // after visibleStart gives 1800 * 400 / 3600 = 200; one 15 minutes before it gives -100, and
      // the cell begins left of the pane.
      change.x = Coordinate((e.start - visibleStart) * pph / 3600);
      change.y = y;
      change.width = Coordinate(int64_t(e.duration) * pph / 3600);
      change.height = rowHeight;
      change.recording = Recorded(timers, e, row.channel.tune.key.value);
      const bool selected =
          j == view->selectedRow && e.start <= int64_t(view->selectedTime) && int64_t(view->selectedTime) < e.End();
      if (selected) {
        view->selectedEventStart = uint32_t(e.start);
        view->selectedEventEnd = uint32_t(std::min<int64_t>(e.End(), UINT32_MAX));
        view->selectedEvent = &e;
        view->selectedChannel = &row.channel;
        // previous also covers programmes that are off screen, so stepping back from the first
        // visible one remains possible.
        view->hasPreviousProgramme = previous != nullptr;
        view->previousProgrammeStart = previous ? uint32_t(std::max<int64_t>(previous->start, 0)) : 0;
        out->selected = true;
        out->description = DescribeProgramme(e, row.channel.tune.key.value);
      }
      change.highlight = selected;
      // With all slots taken, TakeSlot gives kNoCellSlot: the event gets no cell in this pass and
      // is tried again in the next, though it can still be the selected one.
      if (e.slot != kNoCellSlot) {
        grid->cellChannel[e.slot] = row.channel.tune.key.value;
        grid->cellRow[e.slot] = j;
        // This points into row.events, which stays valid because the layout does not add or remove
        // events.
        grid->cellEvent[e.slot] = &e;
        out->changes.push_back(change);
      }
      previous = &e;
    }
    // Only shown rows move y on, so the first visible row sits at 0 whatever its index.
    if (rowShown) y += rowHeight;
  }
}

void LayoutTimeHeader(GuideGrid* grid, const GuideViewState& view, int width, int height,
                      GuideCellText (&cells)[kHeaderCells]) {
  grid->pixelsPerHour = int32_t(width * 0.5);
  // Rounded down to a half hour: a view that starts at 8:40 gets 8:30 as its first label.
  const uint32_t first = view.visibleStart / kGuideHalfHour * kGuideHalfHour;
  for (int k = 0; k < kHeaderCells; ++k) {
    GuideCellText& cell = cells[k];
    // Each x is computed from k, not by adding widths, so rounding does not build up: 401 pixels
    // an hour give 0, 200, 401, 601.
    cell = {k * grid->pixelsPerHour / 2, 0, grid->pixelsPerHour / 2, height, {}};
    LocalCalendar c;
    // When the conversion fails, the cell keeps its place with an empty text.
    if (ToLocalCalendar(int64_t(first) + int64_t(k) * kGuideHalfHour, &c)) AppendClock(&cell.text, c);
  }
}

std::u16string GuideDateText(const GuideViewState& view) {
  std::u16string text;
  LocalCalendar c;
  if (ToLocalCalendar(view.visibleStart, &c))
    AppendFormat(&text, "%s %02d/%02d", WeekdayName(c.weekday), c.month, c.day);
  return text;
}

std::vector<GuideCellText> LayoutChannelColumn(const GuideGrid& grid, const GuideViewState& view, int width,
                                               int height) {
  std::vector<GuideCellText> cells;
  const int32_t rowHeight = height / kGuideVisibleRows;
  for (int32_t j = std::max(view.firstVisibleRow, 0);
       j < grid.RowCount() && j < view.firstVisibleRow + kGuideVisibleRows; ++j) {
    const GuideRowChannel& channel = grid.rows[size_t(j)].channel;
    // The row height is derived as in the programme grid, so the two panes line up when their
    // heights are equal.
    GuideCellText cell{0, int32_t(cells.size()) * rowHeight, width, rowHeight, {}};
    const ChannelKey key = channel.tune.key;
    // Major 7 and minor 1 give "7.1 " before the name; only the low 16 bits of the major number
    // are shown.
    AppendFormat(&cell.text, "%u.%u ", unsigned(key.Major() & 0xFFFF), unsigned(key.Minor()));
    AppendUnits(&cell.text, channel.name, std::size(channel.name));
    cells.push_back(std::move(cell));
  }
  return cells;
}
