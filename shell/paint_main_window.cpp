#include "shell/paint_main_window.h"

#include "shell/window_mode.h"

void PaintMainWindowInto(HWND main, HDC dc) {
  const RECT video = MainVideoArea(main);
  const RECT strip = MainPanelStrip(main);
  if (HBRUSH black = CreateSolidBrush(RGB(0, 0, 0))) {
    FillRect(dc, &video, black);
    DeleteObject(black);
  }
  if (!IsRectEmpty(&strip)) FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
}

void PaintMainWindow(HWND main) {
  PAINTSTRUCT paint;
  if (HDC dc = BeginPaint(main, &paint)) {
    PaintMainWindowInto(main, dc);
    EndPaint(main, &paint);
  }
}
