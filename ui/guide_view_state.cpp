/*
 * Moves the guide's selection and visible window for the navigation commands. The row keys change
 * selectedRow and firstVisibleRow, the time keys change selectedTime and slide both ends of the
 * window together. NavigateGuide reads the selected programme's bounds but does not update them,
 * so the programme grid must be laid out again before the next Left or Right.
 */
#include "ui/guide_view_state.h"

#include <algorithm>

#include "resources/guide_ids.h"
#include "ui/local_time.h"

GuideViewState g_GuideView;

namespace {

// Unsigned sums that stop at the top instead of wrapping.
uint32_t AddClamped(uint32_t t, uint32_t seconds) {
  return uint32_t(std::min<uint64_t>(uint64_t(t) + seconds, UINT32_MAX));
}

// Keeps the selected time inside the visible window (the row keys move straight up or down).
void ClampSelectedTime(GuideViewState& v) {
  // A time before the window moves to its first second, one at or past its end to its last: in a
  // window from 7200 to 14400, 15000 becomes 14399.
  v.selectedTime = std::max(v.selectedTime, v.visibleStart);
  // The window's end is not part of it: a time there would select nothing.
  if (v.visibleEnd > v.visibleStart) v.selectedTime = std::min(v.selectedTime, v.visibleEnd - 1);
}

// Both ends move by the same amount, which keeps the window's length. The sums are signed and 64
// bits wide because the amount is negative when going back.
void MoveWindow(GuideViewState& v, int64_t seconds) {
  v.visibleStart = uint32_t(int64_t(v.visibleStart) + seconds);
  v.visibleEnd = uint32_t(int64_t(v.visibleEnd) + seconds);
}

}  // namespace

GuideViewState::GuideViewState(uint32_t now) {
  // A time of 7200 or less starts the range at 0 instead of wrapping. For 100000, 92800 is cut to
  // the hour, 90000. The visible window stays empty until Reset.
  rangeStart = (now > 7200 ? now - 7200 : 0) / kGuideHour * kGuideHour;
  selectedTime = rangeStart;
  rangeEnd = AddClamped(rangeStart, kGuideDay);
  firstVisibleRow = 0;
  selectedRow = 0;
}

void CreateGuideViewState() { g_GuideView = GuideViewState(CurrentTime()); }

void GuideViewState::Reset(uint32_t now) {
  visibleStart = now / kGuideHalfHour * kGuideHalfHour;
  visibleEnd = AddClamped(visibleStart, kGuideWindow);
  rangeStart = visibleStart;
  // The cut to the hour can shorten the week: a visible start of 1800 gives 606600, cut to 604800,
  // half an hour less than seven days.
  rangeEnd = AddClamped(visibleStart, kGuideWeek) / kGuideHour * kGuideHour;
  selectedTime = visibleStart;
  selectedRow = 0;
  firstVisibleRow = 0;
  ClearSelection();
}

// selectedTime and selectedRow are kept, so a layout that clears the selection first still has a
// time and a row to select by.
void GuideViewState::ClearSelection() {
  selectedEventStart = selectedEventEnd = 0;
  selectedEvent = nullptr;
  selectedChannel = nullptr;
  hasPreviousProgramme = false;
  previousProgrammeStart = 0;
}

GuideRedraw NavigateGuide(GuideViewState& v, int command, int32_t rowCount) {
  const bool selected = v.selectedEvent != nullptr;
  switch (command) {
    case IDM_GUIDE_DOWN:
      ClampSelectedTime(v);
      if (rowCount <= 0) return GuideRedraw::ChannelColumn;
      v.selectedRow = std::min(v.selectedRow + 1, rowCount - 1);
      // The selection moves by one row at most, so one step of scrolling keeps it in view.
      if (v.selectedRow >= v.firstVisibleRow + kGuideVisibleRows) ++v.firstVisibleRow;
      return GuideRedraw::ChannelColumn;
    case IDM_GUIDE_UP:
      ClampSelectedTime(v);
      if (v.selectedRow > 0) --v.selectedRow;
      if (v.selectedRow < v.firstVisibleRow) --v.firstVisibleRow;
      return GuideRedraw::ChannelColumn;
    case IDM_GUIDE_PAGE_UP:
      ClampSelectedTime(v);
      v.selectedRow = std::max(v.selectedRow - kGuideVisibleRows, 0);
      v.firstVisibleRow = std::max(v.firstVisibleRow - kGuideVisibleRows, 0);
      return GuideRedraw::ChannelColumn;
    case IDM_GUIDE_PAGE_DOWN: {
      ClampSelectedTime(v);
      if (rowCount <= 0) return GuideRedraw::ChannelColumn;
      const int32_t n = std::min(rowCount, kGuideVisibleRows);
      v.selectedRow = std::min(v.selectedRow + kGuideVisibleRows, rowCount - 1);
      // Moves the last shown row on by five, stops it at the final row and counts back to the
      // first. With 12 rows and row 5 on top, min(11, 14) - 5 + 1 = 7, so rows 7 to 11 show.
      v.firstVisibleRow = std::min(rowCount - 1, v.firstVisibleRow + n + 4) - n + 1;
      return GuideRedraw::ChannelColumn;
    }
    case IDM_GUIDE_RIGHT:
      if (!selected) return GuideRedraw::TimeHeader;
      // A programme ending inside the window only passes the selection on, one running past it
      // only slides the window, and one ending exactly at the edge does both, as far as the range
      // allows.
      if (v.selectedEventEnd <= v.visibleEnd && v.selectedEventEnd < v.rangeEnd) v.selectedTime = v.selectedEventEnd;
      if (v.selectedEventEnd >= v.visibleEnd && v.visibleEnd < v.rangeEnd) MoveWindow(v, kGuideHalfHour);
      return GuideRedraw::TimeHeader;
    case IDM_GUIDE_LEFT:
      if (!selected) return GuideRedraw::TimeHeader;
      // The mirror of Right, except that stepping also needs a known previous programme, whose
      // start becomes the selected time.
      if (v.selectedEventStart >= v.visibleStart && v.selectedEventStart > v.rangeStart && v.hasPreviousProgramme)
        v.selectedTime = v.previousProgrammeStart;
      if (v.selectedEventStart <= v.visibleStart && v.visibleStart > v.rangeStart)
        MoveWindow(v, -int64_t(kGuideHalfHour));
      return GuideRedraw::TimeHeader;
    case IDM_GUIDE_DAY_FORWARD: {
      // The last second of the range (its start when the range is empty).
      const uint32_t last = v.rangeEnd > v.rangeStart ? v.rangeEnd - 1 : v.rangeStart;
      v.selectedTime = uint32_t(std::min<uint64_t>(uint64_t(v.selectedTime) + kGuideDay, last));
      // Signed: a window already at or past the end of the range stays where it is.
      const int64_t room = int64_t(v.rangeEnd) - int64_t(v.visibleEnd);
      MoveWindow(v, std::min<int64_t>(kGuideDay, std::max<int64_t>(0, room)));
      return GuideRedraw::TimeHeader;
    }
    case IDM_GUIDE_DAY_BACK: {
      // Comparing with the range's start plus a day, in 64 bits, avoids a subtraction that could
      // wrap below zero. Less than a day into the range, the time goes to its start.
      v.selectedTime = v.selectedTime >= v.rangeStart + uint64_t(kGuideDay) ? v.selectedTime - kGuideDay : v.rangeStart;
      v.selectedTime = std::max(v.selectedTime, v.rangeStart);
      const int64_t room = int64_t(v.visibleStart) - int64_t(v.rangeStart);
      MoveWindow(v, -std::min<int64_t>(kGuideDay, std::max<int64_t>(0, room)));
      return GuideRedraw::TimeHeader;
    }
    default:
      return GuideRedraw::None;
  }
}
