// The three layouts of the guide's grid windows worked out without the windows: where each
// programme cell goes and how it looks, what the time header and the channel column say, and the
// description of the selected programme. The grid window applies the results to its cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/guide_grid.h"

struct TimerTable;

// Cell control ids: programme cells by slot, header and channel cells by creation index.
constexpr int kProgrammeCellId = 0x8800;
constexpr int kHeaderCellId = 0x8900;
constexpr int kHeaderCells = 4;

// What one programme cell needs after a layout of the programme grid, in the order to apply.
struct ProgrammeCellChange {
  enum Kind { kDestroy, kCreate, kMove } kind;
  int32_t slot;
  HWND__* window;  // the cell to destroy or move; null for kCreate
  const GuideEvent* event;
  int32_t x, y, width, height;
  bool highlight;  // the selected programme
  bool recording;  // a timer of the row's channel covers part of it
};

struct ProgrammeLayout {
  std::vector<ProgrammeCellChange> changes;
  bool selected = false;       // a visible programme is selected
  std::u16string description;  // the description panel's text, when selected
};

// Layout 0: places every copy of the visible rows over the visible window, takes and releases
// slots, marks the selection in the view (which it clears first) and the timers' programmes.
void LayoutProgrammeGrid(GuideGrid* grid, GuideViewState* view, int width, int height, const TimerTable* timers,
                         ProgrammeLayout* out);

struct GuideCellText {
  int32_t x, y, width, height;
  std::u16string text;
};

// Layout 1: the four half-hour cells of the time header ("8:30 PM").
void LayoutTimeHeader(GuideGrid* grid, const GuideViewState& view, int width, int height,
                      GuideCellText (&cells)[kHeaderCells]);
// The date of the visible window ("Sat 09/28").
std::u16string GuideDateText(const GuideViewState& view);
// Layout 2: one cell per shown row ("10.1 KULX").
std::vector<GuideCellText> LayoutChannelColumn(const GuideGrid& grid, const GuideViewState& view, int width,
                                               int height);

// The selected programme's text: title, the day and times in local time, rating, and the
// programme's extended text of the channel with that key ("No description" without one).
std::u16string DescribeProgramme(const GuideEvent& event, uint64_t channelKey);
// The extended text of an event of the channel with that key, read under the channel list's lock;
// false when the channel or the text is gone.
bool FindEventText(uint64_t channelKey, uint16_t sourceId, uint16_t eventId, std::u16string* text);
