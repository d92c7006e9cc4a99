// The model behind each of the guide's grid windows: its copies of the enabled channels' guide
// events, one row per channel, gaps filled with "no data" programmes, and the bookkeeping of the
// programme cells (256 slots). Built from the channel list when the window is created; after
// that the grid reads only its own copies. The window and font handles are only carried here:
// the grid window creates and destroys them.
#pragma once

#include <cstdint>
#include <vector>

#include "tables/store/tune_request.h"
#include "ui/guide_view_state.h"

struct HWND__;  // window and font handles without the platform headers
struct HFONT__;

constexpr int32_t kGuideCellSlots = 256;
constexpr int32_t kNoCellSlot = -1;

// The grid's copy of one guide event (or a "no data" filler).
struct GuideEvent {
  int64_t start;      // Unix seconds
  uint32_t duration;  // seconds
  uint16_t sourceId;  // 0 for DVB events and fillers
  uint16_t eventId;
  int32_t slot;  // its programme cell slot, kNoCellSlot without a cell
  char16_t title[128];
  char rating[32];

  int64_t End() const { return start + duration; }
};

// The grid's copy of what it needs of a row's channel; the channel itself may leave the list
// while the guide is open.
struct GuideRowChannel {
  TuneRequest tune;
  char16_t name[16];
};

struct GuideRow {
  GuideRowChannel channel;
  std::vector<GuideEvent> events;  // ascending by start, equal starts in arrival order
};

struct GuideGrid {
  // Cell windows: by slot in the programme grid, in creation order in the time header and the
  // channel column.
  HWND__* cells[kGuideCellSlots] = {};
  HFONT__* font = nullptr;
  // Per programme slot: the cell's row's channel key, its row and its event copy.
  uint64_t cellChannel[kGuideCellSlots] = {};
  int32_t cellRow[kGuideCellSlots] = {};
  GuideEvent* cellEvent[kGuideCellSlots] = {};
  uint8_t slotInUse[kGuideCellSlots] = {};
  int32_t slotsInUse = 0;
  std::vector<GuideRow> rows;
  int32_t cellCount = 0;  // time header and channel column
  int32_t pixelsPerHour = 0;
  GuideViewState* view = nullptr;  // the state the grid was built for

  int32_t RowCount() const { return int32_t(rows.size()); }
  // The lowest free programme slot, now in use; kNoCellSlot when all are taken.
  int32_t TakeSlot();
  void ReleaseSlot(int32_t slot);
};

// Fills a fresh grid from the enabled channels that have guide events, over the view's range
// (whose end it sets to the end of the last known programme, at most a week after its start).
void BuildGuideGrid(GuideGrid* grid, GuideViewState* view);
// A "no data" programme over [start, end) in the row, placed by its start.
void AddNoDataEvent(GuideRow* row, int64_t start, int64_t end);
// Frees the rows and releases every slot (the caller has destroyed the cell windows); clears the
// view's selection when it points into this grid. Row count 0.
void ReleaseGuideRows(GuideGrid* grid);
