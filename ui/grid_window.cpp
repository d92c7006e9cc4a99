/*
 * Keeps the cell windows of one guide pane in step with its grid model. Creation builds the model
 * over the shared g_GuideView and posts WM_REFRESH; each refresh asks the layout functions where
 * cells belong, then creates, moves, hides or destroys child windows to match. Clicks come back
 * from the cells as WM_COMMAND, change the selection in g_GuideView and refresh the pane that was
 * hit. A right click goes on through the record menu to RecordFromGuide and a further refresh.
 */
#include "ui/grid_window.h"

#include <memory>
#include <string>

#include "app/tuner_manager.h"
#include "resources/guide_ids.h"
#include "ui/current_graph.h"
#include "ui/glass_static.h"
#include "ui/guide_layout.h"
#include "ui/guide_record.h"
#include "ui/ui_messages.h"

namespace {

constexpr int kProgramIcon = 106;

// What a grid window owns besides its grid: the programme cell its record menu was opened for.
struct GridWindowState {
  GuideGrid grid;
  int menuSlot = kNoCellSlot;
};

GridWindowState* StateOf(HWND window) {
  return reinterpret_cast<GridWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The mask can also yield 3, which no switch here handles: such a window gets no cells.
int Layout(HWND window) { return int(GetWindowLongW(window, GWL_STYLE) & 3); }

// Windows wchar_t is 16 bits wide, so the units match. The pointer is borrowed: it is good only
// while the string lives, which for a temporary is the end of the calling statement.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Changing the style does not repaint the cell; the caller has to redraw it afterwards.
void SetStyleBit(HWND cell, LONG bit, bool on) {
  LONG style = GetWindowLongW(cell, GWL_STYLE);
  LONG wanted = on ? style | bit : style & ~bit;
  if (wanted != style) SetWindowLongW(cell, GWL_STYLE, wanted);
}

SIZE ClientSize(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

void LayOutProgrammes(HWND window, GuideGrid& grid) {
  const SIZE size = ClientSize(window);
  ProgrammeLayout layout;
  LayoutProgrammeGrid(&grid, &g_GuideView, size.cx, size.cy, g_tunerManager ? &g_tunerManager->timers : nullptr,
                      &layout);
  // A cell to destroy is named by c.window, not by grid.cells[c.slot]: the layout has already
  // released that slot and may have given it to a later kCreate in this same list.
  for (const ProgrammeCellChange& c : layout.changes) {
    HWND cell = c.window;
    switch (c.kind) {
      case ProgrammeCellChange::kDestroy:
        if (cell) DestroyWindow(cell);
        // This continues the for loop, so a destroyed window is neither styled nor redrawn.
        continue;
      case ProgrammeCellChange::kCreate:
        // The id carries the slot, which lets GridWndProc turn a click back into a slot by
        // subtracting kProgrammeCellId.
        cell = CreateGuideCell(window, kProgrammeCellId + c.slot, Wide(c.event->title), c.x, c.y, c.width, c.height);
        grid.cells[c.slot] = reinterpret_cast<HWND__*>(cell);
        break;
      case ProgrammeCellChange::kMove:
        SetWindowPos(cell, nullptr, c.x, c.y, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
        // Cells keep the font they were given at creation; this is how a later font change reaches
        // the existing ones.
        SendMessageW(cell, WM_SETFONT, WPARAM(grid.font), FALSE);
        break;
    }
    if (!cell) continue;
    SetStyleBit(cell, kGlassHighlight, c.highlight);
    SetStyleBit(cell, kGlassRecording, c.recording);
    RedrawWindow(cell, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  // When no visible programme is selected, the parent's description keeps its previous text.
  if (layout.selected) SetDlgItemTextW(GetParent(window), IDC_GUIDE_DESCRIPTION, Wide(layout.description));
}

// A header or channel cell: created the first time its index is needed, then updated in place.
void PlaceHeaderCell(HWND window, GuideGrid& grid, int index, const GuideCellText& text) {
  HWND cell = reinterpret_cast<HWND>(grid.cells[index]);
  // Indices have to arrive in ascending order without a gap, since cellCount is also the next
  // index to create: with 2 cells, index 2 makes the third and the count becomes 3. Skipping one
  // would leave a null handle counted as a cell.
  if (index >= grid.cellCount) {
    cell = CreateGuideCell(window, kHeaderCellId + index, Wide(text.text), text.x, text.y, text.width, text.height);
    grid.cells[index] = reinterpret_cast<HWND__*>(cell);
    grid.cellCount = index + 1;
    return;
  }
  // SWP_SHOWWINDOW brings back a cell that LayOutChannels hid while fewer rows were left to show.
  SetWindowPos(cell, nullptr, text.x, text.y, text.width, text.height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SendMessageW(cell, WM_SETFONT, WPARAM(grid.font), FALSE);
  SetWindowTextW(cell, Wide(text.text));
}

void LayOutTimeHeader(HWND window, GuideGrid& grid) {
  const SIZE size = ClientSize(window);
  SetDlgItemTextW(GetParent(window), IDC_GUIDE_DATE, Wide(GuideDateText(g_GuideView)));
  GuideCellText cells[kHeaderCells];
  LayoutTimeHeader(&grid, g_GuideView, size.cx, size.cy, cells);
  for (int k = 0; k < kHeaderCells; ++k) PlaceHeaderCell(window, grid, k, cells[k]);
}

void LayOutChannels(HWND window, GuideGrid& grid) {
  const SIZE size = ClientSize(window);
  std::vector<GuideCellText> cells = LayoutChannelColumn(grid, g_GuideView, size.cx, size.cy);
  for (size_t k = 0; k < cells.size() && k < size_t(kGuideCellSlots); ++k)
    PlaceHeaderCell(window, grid, int(k), cells[k]);
  // Near the last row fewer rows are shown: the cells left over are hidden, not left stale.
  for (int k = int(cells.size()); k < grid.cellCount; ++k) ShowWindow(reinterpret_cast<HWND>(grid.cells[k]), SW_HIDE);
}

void Refresh(HWND window, GridWindowState& state) {
  switch (Layout(window)) {
    case kGridProgrammes:
      LayOutProgrammes(window, state.grid);
      break;
    case kGridTimeHeader:
      LayOutTimeHeader(window, state.grid);
      break;
    case kGridChannels:
      LayOutChannels(window, state.grid);
      break;
  }
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void Create(HWND window) {
  auto* state = new GridWindowState{};
  SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(state));
  // WS_CLIPCHILDREN keeps the pane's background fill from painting over the cells.
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_CHILD | WS_CLIPCHILDREN);
  // Posted, not sent, so that the first layout runs after this function has filled the grid.
  PostMessageW(window, WM_REFRESH, 0, 0);
  GuideGrid& grid = state->grid;
  BuildGuideGrid(&grid, &g_GuideView);
  // Creating a pane resets the shared selection to the left edge of the visible time span.
  g_GuideView.selectedTime = g_GuideView.visibleStart;
  // The row of the channel being watched (the last one with its key), else the first.
  int32_t row = 0;
  if (CBDAFilterGraph* graph = CurrentGraph())
    for (int32_t j = 0; j < grid.RowCount(); ++j)
      if (grid.rows[size_t(j)].channel.tune.key == graph->currentChannel.key) row = j;
  g_GuideView.selectedRow = row;
  g_GuideView.firstVisibleRow = row;
}

// WM_DESTROY reaches a parent while its children still exist, so the cells can be destroyed here
// through the grid's handles, before the state that holds them is freed.
void Destroy(HWND window) {
  GridWindowState* state = StateOf(window);
  if (!state) return;
  switch (Layout(window)) {
    case kGridProgrammes:
      DestroyGuideRows(&state->grid);
      break;
    case kGridTimeHeader:
    case kGridChannels:
      DestroyGuideHeader(&state->grid);
      break;
  }
  // Later messages, such as WM_NCDESTROY, still reach GridWndProc; they must find null here, not a
  // pointer to freed state.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  delete state;
}

// Selects the cell's programme; a right click then offers the record menu for it.
void CellClicked(HWND window, GridWindowState& state, int slot, UINT mouse) {
  GuideGrid& grid = state.grid;
  if (slot < 0 || slot >= kGuideCellSlots || !grid.slotInUse[slot] || !grid.cellEvent[slot]) return;
  // The first press of a double click arrived earlier as WM_LBUTTONDOWN and made the selection, so
  // the tune command carries no programme.
  if (mouse == WM_LBUTTONDBLCLK) {
    PostMessageW(GetParent(window), WM_COMMAND, IDM_GUIDE_TUNE, 0);
    return;
  }
  if (mouse != WM_LBUTTONDOWN && mouse != WM_RBUTTONDOWN) return;
  // The selection is kept as a time and a row, from which the next layout finds the event again.
  // The start works as that time because the test is start <= time < end.
  g_GuideView.selectedTime = uint32_t(grid.cellEvent[slot]->start);
  g_GuideView.selectedRow = grid.cellRow[slot];
  // Sent, not posted, so the highlight is on screen before the menu opens.
  SendMessageW(window, WM_REFRESH, 0, 0);
  if (mouse != WM_RBUTTONDOWN) return;
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_RECORD_MENU));
  if (!menu) return;
  POINT at;
  GetCursorPos(&at);
  // The command comes back as a plain WM_COMMAND with no slot in it, so the slot has to be
  // remembered here.
  state.menuSlot = slot;
  // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed; TPM_NONOTIFY stops the
  // menu from posting the same command itself, which would record twice.
  const int command = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                     window, nullptr);
  DestroyMenu(menu);
  if (command) SendMessageW(window, WM_COMMAND, WPARAM(command), 0);
}

void RecordCommand(HWND window, GridWindowState& state, int command) {
  GuideGrid& grid = state.grid;
  const int slot = state.menuSlot;
  // The slot is checked again because messages are dispatched while the menu is open, and a
  // refresh may have released it. Before any menu has opened, menuSlot is kNoCellSlot and the
  // command is ignored.
  if (slot < 0 || slot >= kGuideCellSlots || !grid.slotInUse[slot] || !grid.cellEvent[slot]) return;
  // A copy: the dialog of the custom command may let the grid be laid out again.
  const GuideEvent programme = *grid.cellEvent[slot];
  RecordFromGuide(window, command, programme, grid.cellChannel[slot]);
  // The "(Rec) " marks follow the table.
  SendMessageW(window, WM_REFRESH, 0, 0);
}

}  // namespace

void RegisterGridWindowClass() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW wc = {};
  wc.style = 0;
  wc.lpfnWndProc = GridWndProc;
  wc.hInstance = module;
  wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kProgramIcon));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kGridWindowClass;
  RegisterClassW(&wc);
}

GuideGrid* GetGuideGrid(HWND window) {
  GridWindowState* state = window ? StateOf(window) : nullptr;
  return state ? &state->grid : nullptr;
}

HWND CreateGuideCell(HWND grid, int id, const wchar_t* text, int x, int y, int width, int height) {
  // For a child window the menu argument is the control id. The cell is created without WS_VISIBLE
  // and shown only once it has the grid's font, so it does not appear in another font first.
  HWND cell = CreateWindowExW(0, kGlassStaticClass, text, WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height, grid,
                              reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
  if (!cell) return nullptr;
  SendMessageW(cell, WM_SETFONT, SendMessageW(grid, WM_GETFONT, 0, 0), FALSE);
  ShowWindow(cell, SW_SHOW);
  return cell;
}

// The windows go first: ReleaseGuideRows clears the handles through ReleaseSlot, and they could
// not be found afterwards.
void DestroyGuideRows(GuideGrid* grid) {
  for (int32_t slot = 0; slot < kGuideCellSlots; ++slot)
    if (grid->slotInUse[slot] && grid->cells[slot]) DestroyWindow(reinterpret_cast<HWND>(grid->cells[slot]));
  ReleaseGuideRows(grid);
}

// These cells take no slots, so ReleaseGuideRows does not reset their handles; the loop has to do
// it.
void DestroyGuideHeader(GuideGrid* grid) {
  for (int32_t k = 0; k < grid->cellCount; ++k) {
    if (grid->cells[k]) DestroyWindow(reinterpret_cast<HWND>(grid->cells[k]));
    grid->cells[k] = nullptr;
  }
  grid->cellCount = 0;
  ReleaseGuideRows(grid);
}

LRESULT CALLBACK GridWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  GridWindowState* state = StateOf(window);
  switch (message) {
    case WM_CREATE:
      Create(window);
      return 0;
    case WM_DESTROY:
      Destroy(window);
      return 0;
    case WM_PAINT:
      ValidateRect(window, nullptr);  // the cells paint themselves
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      FillRect(HDC(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      // Nonzero tells Windows that the background has been erased.
      return 1;
    }
    case WM_SETFONT:
      // Only the handle is kept; nothing here deletes the font. The cells get it in the layout
      // posted below.
      if (state) state->grid.font = reinterpret_cast<HFONT__*>(wParam);
      if (LOWORD(lParam)) RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
      PostMessageW(window, WM_REFRESH, 0, 0);
      return 0;
    case WM_GETFONT:
      return state ? LRESULT(state->grid.font) : 0;
    // Swallowed because DefWindowProc would pass it on to the parent; the right button press has
    // its own menu in CellClicked.
    case WM_CONTEXTMENU:
      return 0;
    case WM_REFRESH:
      if (state) Refresh(window, *state);
      return 0;
    case WM_COMMAND: {
      if (!state) return 0;
      const int id = LOWORD(wParam);
      if (id >= kProgrammeCellId && id < kProgrammeCellId + kGuideCellSlots) {
        // The cell passes the mouse message itself in lParam, which is what CellClicked tells the
        // clicks apart by.
        CellClicked(window, *state, id - kProgrammeCellId, UINT(lParam));
        return 0;
      }
      switch (id) {
        case IDM_RECORD_ONCE:
        case IDM_RECORD_DAILY:
        case IDM_RECORD_WEEKLY:
        case IDM_RECORD_WEEKDAYS:
        case IDM_RECORD_CUSTOM:
          RecordCommand(window, *state, id);
          return 0;
      }
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
