/*
 * Works out the style and rectangle of a window mode and switches the main window in and out of
 * full screen. The rectangles start from the saved normal rectangle in the options, so
 * g_tunerManager must exist before GetWindowModePlacement or ToggleFullScreen is called. Start-up
 * normalises the saved placement first; after that ToggleFullScreen keeps FullScreen, WindowMode
 * and wasMaximised in step.
 */
#include "shell/window_mode.h"

#include <algorithm>

#include "app/tuner_manager.h"
#include "shell/shell_state.h"
#include "ui/control_panel.h"

namespace {

RECT SavedRect() {
  const int32_t* r = g_tunerManager->options.Placement.normalPosition;
  return RECT{r[0], r[1], r[2], r[3]};
}

MONITORINFO NearestMonitor(const RECT& rect) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) {
    // No monitor information: the primary screen.
    info.rcMonitor = info.rcWork = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return info;
}

void SetRect(WindowModePlacement* p, const RECT& r) {
  p->x = r.left;
  p->y = r.top;
  p->width = r.right - r.left;
  p->height = r.bottom - r.top;
}

}  // namespace

void GetWindowModePlacement(WindowModePlacement* p, uint32_t style, uint32_t mode) {
  const MONITORINFO monitor = NearestMonitor(SavedRect());
  p->mode = int32_t(mode);
  switch (mode) {
    case kWindowNormal:
      p->style = (style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | WS_CAPTION | WS_THICKFRAME;
      SetRect(p, SavedRect());
      break;
    case kWindowMaximised:
      p->style = (style & ~WS_MINIMIZE) | WS_MAXIMIZE | WS_CAPTION | WS_THICKFRAME;
      SetRect(p, monitor.rcWork);
      break;
    case kWindowMinimised:
      p->style = (style & ~WS_MAXIMIZE) | WS_MINIMIZE | WS_CAPTION | WS_THICKFRAME;
      break;
    case kWindowFullScreen:
      // Caption and sizing frame go with these bits; rcMonitor, unlike rcWork, also covers the
      // taskbar.
      p->style = (style & ~(WS_MINIMIZE | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) | WS_MAXIMIZE;
      SetRect(p, monitor.rcMonitor);
      break;
    default:
      break;
  }
}

void ToggleFullScreen(HWND main) {
  OptionsBlock& o = g_tunerManager->options;
  WindowModePlacement p = {};
  const DWORD style = DWORD(GetWindowLongW(main, GWL_STYLE));
  if (!o.FullScreen) {
    // Remembered for the way back, where it chooses the work area over the saved rectangle and is
    // then cleared.
    if (IsZoomed(main)) g_Shell.wasMaximised = true;
    GetWindowModePlacement(&p, style, kWindowFullScreen);
    // Set before SetWindowPos, whose WM_SIZE is handled inside the call and so meets the new mode.
    o.WindowMode = kWindowFullScreen;
    o.FullScreen = 1;
    SetWindowLongW(main, GWL_STYLE, LONG(p.style));
    // SWP_FRAMECHANGED makes the window take up the frame of the style just set.
    SetWindowPos(main, HWND_TOP, p.x, p.y, p.width, p.height, SWP_FRAMECHANGED);
    SetMenu(main, nullptr);
    return;
  }
  if (g_Shell.wasMaximised) {
    GetWindowModePlacement(&p, style, kWindowMaximised);
    o.WindowMode = kWindowMaximised;
    g_Shell.wasMaximised = false;
  } else {
    GetWindowModePlacement(&p, style, kWindowNormal);
    o.WindowMode = kWindowNormal;
  }
  o.FullScreen = 0;
  SetWindowLongW(main, GWL_STYLE, LONG(p.style));
  SetWindowPos(main, nullptr, p.x, p.y, p.width, p.height, SWP_FRAMECHANGED | SWP_NOZORDER);
  if (o.ViewFlags & kViewMenuBar) SetMenu(main, g_Shell.mainMenu);
  if (g_ControlPanel) ShowWindow(g_ControlPanel, (o.ViewFlags & kViewControlPanel) ? SW_SHOW : SW_HIDE);
}

void NormaliseSavedPlacement(OptionsBlock& o) {
  StoredPlacement& p = o.Placement;
  const bool toMaximised = (p.flags & WPF_RESTORETOMAXIMIZED) != 0;
  switch (p.showCmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      p.showCmd = toMaximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      break;
    default:
      break;
  }
  if (o.WindowMode == kWindowMinimised) o.WindowMode = toMaximised ? kWindowMaximised : kWindowNormal;

  int32_t* r = p.normalPosition;
  // Taken in 64 bits because the difference of two stored 32-bit edges can overflow.
  const int64_t width = int64_t(r[2]) - r[0], height = int64_t(r[3]) - r[1];
  if (width <= 0 || height <= 0) return;  // the window manager makes something of it
  const RECT saved = {r[0], r[1], r[2], r[3]};
  if (MonitorFromRect(&saved, MONITOR_DEFAULTTONULL)) return;  // still on a monitor
  const RECT work = NearestMonitor(saved).rcWork;
  const int32_t w = int32_t(std::min<int64_t>(width, work.right - work.left));
  const int32_t h = int32_t(std::min<int64_t>(height, work.bottom - work.top));
  // The size was cut to the work area first, so the upper bound is not below the lower one. A
  // saved 2000..2800 with a work area of 0..1920 keeps its width of 800 and moves to 1120..1920.
  r[0] = std::clamp<int32_t>(r[0], work.left, work.right - w);
  r[1] = std::clamp<int32_t>(r[1], work.top, work.bottom - h);
  r[2] = r[0] + w;
  r[3] = r[1] + h;
}

int ControlPanelHeight() {
  RECT r;
  if (!g_ControlPanel || !GetWindowRect(g_ControlPanel, &r)) return 0;
  return r.bottom - r.top;
}
