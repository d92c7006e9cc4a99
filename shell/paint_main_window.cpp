/*
 * Fills the picture's area and the strip from their current rectangles, so WM_PAINT and captures
 * draw the same.
 */
#include "shell/paint_main_window.h"

#include "app/video_window.h"

void PaintMainWindowInto(HWND, HDC dc) {
  RECT video, strip;
  GetVideoArea(&video);
  GetStatusBarArea(&strip);
  if (HBRUSH black = CreateSolidBrush(kBackgroundColour)) {
    FillRect(dc, &video, black);
    DeleteObject(black);
  }
  // A system colour brush is shared and, unlike the black one, not deleted.
  if (!IsRectEmpty(&strip)) FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
}

void PaintMainWindow(HWND main) {
  PAINTSTRUCT paint;
  if (HDC dc = BeginPaint(main, &paint)) {
    PaintMainWindowInto(main, dc);
    EndPaint(main, &paint);
  }
}
