// What the programme guide looks at: a two-hour window that opens on a half hour, the time range
// it may move through (at most seven days), and the selection (time, row, programme). One
// process-wide record, reset each time the guide opens. Times are Unix seconds (UTC).
#pragma once

#include <cstdint>

struct GuideEvent;
struct GuideRowChannel;

constexpr uint32_t kGuideHalfHour = 1800;
constexpr uint32_t kGuideHour = 3600;
constexpr uint32_t kGuideWindow = 7200;  // the visible window: two hours
constexpr uint32_t kGuideDay = 86400;
constexpr uint32_t kGuideWeek = 604800;  // the longest range
constexpr int32_t kGuideVisibleRows = 5;

struct GuideViewState {
  uint32_t visibleStart = 0;
  uint32_t visibleEnd = 0;
  uint32_t rangeStart = 0;
  uint32_t rangeEnd = 0;
  uint32_t selectedTime = 0;  // a time inside the selected programme
  // The selected programme, set by the programme grid's layout; the references are the grid's
  // own copies and are cleared when that grid goes.
  uint32_t selectedEventStart = 0;
  uint32_t selectedEventEnd = 0;
  const GuideEvent* selectedEvent = nullptr;
  const GuideRowChannel* selectedChannel = nullptr;
  // The start of the programme before the selected one in its row (Left), when there is one.
  bool hasPreviousProgramme = false;
  uint32_t previousProgrammeStart = 0;
  int32_t firstVisibleRow = 0;
  int32_t selectedRow = 0;

  GuideViewState() = default;
  // Start-up: a day from two hours back, down to the hour.
  explicit GuideViewState(uint32_t now);

  // Opening the guide: the window from the half hour of `now`, a week's range, no selection.
  void Reset(uint32_t now);
  void ClearSelection();
};

// The one record; start-up constructs it (CreateGuideViewState) and every opening resets it.
extern GuideViewState g_GuideView;
void CreateGuideViewState();

// Which grid a navigation command redraws besides the programme grid.
enum class GuideRedraw { None, ChannelColumn, TimeHeader };

// A navigation command of the guide (the row, page, time and day keys) applied to the state; the
// answer names the second grid to redraw, None for a command that is not a navigation command.
GuideRedraw NavigateGuide(GuideViewState& view, int command, int32_t rowCount);
