/*
 * Works outward from the wanted picture size to the window size, adding the panel, then the frame
 * and menu. The view options decide which parts count, and the saved placement supplies the
 * position. The full-screen state is cleared before the placement is stored, because
 * StorePlacement leaves it alone in full screen.
 */
#include "app/tuner_manager.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "ui/control_panel.h"

void SetClientSize(HWND window, int width, int height) {
  OptionsBlock& o = g_tunerManager->options;
  const bool panel = (o.ViewFlags & kViewControlPanel) != 0;
  const bool menu = (o.ViewFlags & kViewMenuBar) != 0;
  if (panel && g_ControlPanel) {
    RECT r;
    GetWindowRect(g_ControlPanel, &r);
    height += r.bottom - r.top;
  }
  // Full screen ends here, whatever window it was entered from.
  o.FullScreen = 0;
  o.WindowMode = 0;
  g_Shell.wasMaximised = false;
  const DWORD style =
      (DWORD(GetWindowLongW(window, GWL_STYLE)) & ~(WS_MINIMIZE | WS_MAXIMIZE)) | WS_CAPTION | WS_THICKFRAME;
  // The changed style reaches the window's frame only through SWP_FRAMECHANGED in the SetWindowPos
  // call below.
  SetWindowLongW(window, GWL_STYLE, LONG(style));
  SetMenu(window, menu ? g_Shell.mainMenu : nullptr);
  if (g_ControlPanel) ShowWindow(g_ControlPanel, panel ? SW_SHOW : SW_HIDE);
  RECT size = {0, 0, width, height};
  AdjustWindowRect(&size, style, menu);
  const int32_t* saved = o.Placement.normalPosition;
  SetWindowPos(window, nullptr, saved[0], saved[1], size.right - size.left, size.bottom - size.top,
               SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
  StorePlacement(window);
}
