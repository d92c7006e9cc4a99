// The guide's grid windows (class "grid_window"): the low two bits of the style choose the
// layout, 0 the programme grid, 1 the time header, 2 the channel column. Each builds its own
// GuideGrid from the channel list when it is created and lays its "GlassStatic" cells out on
// WM_REFRESH. A right click on a programme selects it and opens the record menu (151).
#pragma once

#include <windows.h>

#include "ui/guide_grid.h"

constexpr wchar_t kGridWindowClass[] = L"grid_window";
constexpr int kGridProgrammes = 0, kGridTimeHeader = 1, kGridChannels = 2;

// Registers "grid_window"; a second registration fails harmlessly.
void RegisterGridWindowClass();
LRESULT CALLBACK GridWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A "GlassStatic" cell of a grid window, in the grid's font, shown.
HWND CreateGuideCell(HWND grid, int id, const wchar_t* text, int x, int y, int width, int height);
// Destroys the programme cells and frees the rows (programme grid).
void DestroyGuideRows(GuideGrid* grid);
// Destroys the cells of the time header or the channel column, and frees the rows.
void DestroyGuideHeader(GuideGrid* grid);

// The grid of a grid window (null before WM_CREATE and after WM_DESTROY).
GuideGrid* GetGuideGrid(HWND window);
