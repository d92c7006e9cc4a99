#include "shell/paint_main_window.h"

#include "shell/window_mode.h"

void PaintMainWindow(HWND main) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(main, &paint);
  if (!dc) return;
  const RECT video = MainVideoArea(main);
  const RECT strip = MainPanelStrip(main);
  if (HBRUSH black = CreateSolidBrush(RGB(0, 0, 0))) {
    FillRect(dc, &video, black);
    DeleteObject(black);
  }
  if (!IsRectEmpty(&strip)) FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
  EndPaint(main, &paint);
}
