/*
 * Moves a window that is not a child so that its middle lies on its parent's, or the desktop's,
 * leaving size and stacking order alone.
 */
#include "app/center_window.h"

void CenterWindow(HWND window) {
  if (!window || (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) return;
  HWND reference = GetParent(window);
  if (!reference) reference = GetDesktopWindow();
  RECT self, ref;
  if (!GetWindowRect(window, &self) || !GetWindowRect(reference, &ref)) return;
  // Halves rounded toward zero, as C division does.
  int x = ref.left + ((ref.right - ref.left) - (self.right - self.left)) / 2;
  // With ref 100 to 700 and a window 300 high, y is 100 + (600 - 300) / 2 = 250.
  int y = ref.top + ((ref.bottom - ref.top) - (self.bottom - self.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}
