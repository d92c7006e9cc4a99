/*
 * Receives every message of the main window and turns it into layout, playback and command work;
 * MainWndProc dispatches, and the handlers above it do the longer jobs. Wheel notches, remote
 * reports and a tray double-click are posted back as WM_COMMAND, so they take the same path
 * through OnMainCommand as a menu choice. The handlers share the options block held by the tuner
 * manager and the transient state in g_Shell. A close that comes during a mode change is parked in
 * g_Shell.deferredClose until the timer handler sends it again, and OnClose then makes its checks
 * afresh.
 */
#include "shell/main_window.h"

#include <windowsx.h>
#include <strmif.h>
#include <d3d9.h>
#include <vmr9.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/graph_events.h"
#include "app/seek_to_live_failure.h"
#include "app/settings_file.h"
#include "app/tuner_manager.h"
#include "app/video_window.h"
#include "app/window_messages.h"
#include "resources/shell_ids.h"
#include "shell/menus.h"
#include "shell/paint_main_window.h"
#include "shell/remote_input.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/start_graphs.h"
#include "shell/view_mode.h"
#include "shell/window_mode.h"
#include "ui/channel_banner.h"
#include "ui/control_panel.h"
#include "ui/status_osd.h"
#include "ui/ui_messages.h"
#include "ui/volume_osd.h"
#include "ui/guide_window.h"

namespace {

// GUID_SYSTEM_AWAYMODE.
constexpr GUID kAwayModeSetting = {0x98A7F580, 0x01F7, 0x48AA, {0x9C, 0x0F, 0x44, 0x35, 0x2C, 0x29, 0xE5, 0xC0}};
constexpr UINT kHoverTimeMs = 5000;

OptionsBlock& Options() { return g_tunerManager->options; }

bool PlayerShown(const CBDAFilterGraph* graph) { return graph && graph->playerState >= 1 && graph->playerState <= 3; }

void PlaceVideo() {
  if (g_EngineHooks.placeVideoWindow) g_EngineHooks.placeVideoWindow();
}

// Runs for moves as well as size changes, because the stored placement has to follow both.
void OnSize(HWND window) {
  if (PlayerShown(CurrentGraph())) PlaceVideo();
  // The displays over the picture re-lay themselves.
  for (HWND display : {g_BannerWindow, g_DescriptionWindow, g_VolumeWindow, g_GuideWindow, g_StatusWindow})
    if (display) SendMessageW(display, WM_SIZE, 0, 0);
  if (HWND panel = g_ControlPanel) {
    RECT client, own;
    GetClientRect(window, &client);
    GetWindowRect(panel, &own);
    // Centres the panel on the bottom edge. A 300 by 80 panel in an 800 by 600 client area gets x
    // = 250 and y = 520.
    const int width = own.right - own.left, height = own.bottom - own.top;
    const int x = (client.right - width) / 2, y = client.bottom - height;
    // Kept in client coordinates so that OnMouseMove can test the pointer against the panel's
    // place even while the panel is hidden.
    g_Shell.controlPanelRect = RECT{x, y, x + width, y + height};
    SetWindowPos(panel, nullptr, x, y, 0, 0, SWP_NOCOPYBITS | SWP_NOSIZE);
  }
  // Full-screen bounds are not stored here, so the last windowed placement stays in the settings.
  if (!Options().FullScreen) StorePlacement(window);
}

// The window goes from here on, after a teardown that takes its time: a second start must not
// find it and hand it an open that would go with it. Without its title it is no running copy; the
// second start waits for this copy to end and runs then.
void LeaveSingleInstanceSearch(HWND window) { SetWindowTextW(window, L""); }

void OnClose(HWND window) {
  // Not in the middle of a mode change (a message dispatched by an error box's loop): it waits.
  if (g_InTransition) {
    DeferClose(window, WM_CLOSE);
    return;
  }
  // A close must not cut a recording short, whichever way it was asked for.
  if (IsAnyTunerRecording(*g_tunerManager)) {
    // Refused before anything is touched: the title, the settings and the player are as they were.
    ShowStringBox(IDS_RECORDING_IN_PROGRESS);
    return;
  }
  LeaveSingleInstanceSearch(window);
  SaveCurrentChannelAndSettings();
  if (CBDAFilterGraph* graph = CurrentGraph()) graph->GoToBackground();
  // Sends WM_DESTROY before it returns, and that case posts the quit message which ends the
  // message loop.
  DestroyWindow(window);
}

// The smallest client area is the panel's size, or 300 by 300 without a panel. AdjustWindowRect
// grows it outwards by frame, caption and menu, so left and top turn negative and the size must be
// taken as a difference: with 8-pixel borders, 0..300 becomes -8..308, a width of 316.
void OnMinMaxInfo(HWND window, MINMAXINFO* info) {
  RECT size = {0, 0, 300, 300};
  if (g_ControlPanel) {
    RECT panel;
    GetWindowRect(g_ControlPanel, &panel);
    size = RECT{0, 0, panel.right - panel.left, panel.bottom - panel.top};
  }
  AdjustWindowRect(&size, DWORD(GetWindowLongW(window, GWL_STYLE)), (Options().ViewFlags & kViewMenuBar) != 0);
  info->ptMinTrackSize.x = size.right - size.left;
  info->ptMinTrackSize.y = size.bottom - size.top;
}

// The renderer the current graph's chain was built with: the settings may name another since.
uint32_t BuiltRendererType() {
  const CBDAFilterGraph* graph = CurrentGraph();
  // Zero stands for no graph and matches none of the renderer types the callers test for.
  return graph ? graph->rendererType : 0;
}

void OnDisplayChange() {
  if (!CurrentGraph()) return;
  const uint32_t type = BuiltRendererType();
  if ((type == 3 || type == 4) && g_Vmr7Windowless) g_Vmr7Windowless->DisplayModeChanged();
  if (type == 6 && g_Vmr9Windowless) g_Vmr9Windowless->DisplayModeChanged();
}

// The remote's HID report; false when the input is not one of its commands.
bool OnRawInput(HWND window, LPARAM lParam) {
  UINT size = 0;
  HRAWINPUT input = reinterpret_cast<HRAWINPUT>(lParam);
  // With a null buffer the call returns 0 and only reports the size needed.
  if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size < sizeof(RAWINPUTHEADER))
    return false;
  std::vector<uint8_t> buffer(size);
  if (GetRawInputData(input, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)) != size) return false;
  const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer.data());
  const size_t dataOffset = offsetof(RAWINPUT, data.hid.bRawData);
  // The offset check also keeps the subtraction below from wrapping around on a short input.
  if (raw->header.dwType != RIM_TYPEHID || size < dataOffset) return false;
  // The report bytes the header announces, no more than arrived.
  const uint64_t announced = uint64_t(raw->data.hid.dwSizeHid) * raw->data.hid.dwCount;
  // The product is formed in 64 bits so that two large counts cannot wrap to a small one. If the
  // header announces 2 reports of 8 bytes but only 12 bytes follow the offset, 12 are passed on.
  const size_t reportSize = size_t(std::min<uint64_t>(announced, size - dataOffset));
  const uint32_t command = RemoteReportCommand(raw->data.hid.bRawData, reportSize);
  if (!command) return false;
  PostMessageW(window, WM_COMMAND, command, 0);
  return true;
}

void OnSysCommand(HWND window, WPARAM wParam, bool* handled) {
  OptionsBlock& o = Options();
  // Windows uses the low four bits of wParam internally, so they are masked off before the
  // comparison. Except when leaving full screen, this only records the mode; DefWindowProcW then
  // carries the command out.
  switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
      o.WindowMode = kWindowMinimised;
      break;
    case SC_MAXIMIZE:
      o.WindowMode = kWindowMaximised;
      break;
    case SC_RESTORE:
      if (o.FullScreen) {
        // The toggle does the restoring itself, and handled keeps the default processing from
        // restoring a second time.
        ToggleFullScreen(window);
        o.WindowMode = kWindowNormal;
        *handled = true;
        return;
      }
      o.WindowMode = kWindowNormal;
      break;
    default:
      break;
  }
}

void OnMouseMove(HWND window, LPARAM lParam) {
  if (HWND panel = g_ControlPanel) {
    if (Options().FullScreen) {
      const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const RECT& r = g_Shell.controlPanelRect;
      // The edges count as outside: with a left edge of 250, x = 250 hides the panel and 251 can
      // show it.
      const bool inside = at.x > r.left && at.x < r.right && at.y > r.top && at.y < r.bottom;
      ShowWindow(panel, inside ? SW_SHOW : SW_HIDE);
    } else if (Options().ViewFlags & kViewControlPanel) {
      ShowWindow(panel, SW_SHOW);
    }
  }
  // A hover request is used up once it fires, so each movement asks again and restarts the wait.
  TRACKMOUSEEVENT track = {sizeof track, TME_HOVER, window, kHoverTimeMs};
  TrackMouseEvent(&track);
  if (BuiltRendererType() == 1 && g_VideoWindow) {
    track.hwndTrack = g_VideoWindow;
    TrackMouseEvent(&track);
  }
}

void OnWheel(HWND window, WPARAM wParam) {
  int ups = 0, downs = 0;
  // The accumulator outlives the message, so a wheel that reports less than a notch at a time can
  // carry its remainder over.
  TakeWheelNotches(&g_Shell.wheelAccumulator, GET_WHEEL_DELTA_WPARAM(wParam), &ups, &downs);
  for (int i = 0; i < ups; ++i) PostMessageW(window, WM_COMMAND, IDM_VOLUME_UP, 0);
  for (int i = 0; i < downs; ++i) PostMessageW(window, WM_COMMAND, IDM_VOLUME_DOWN, 0);
}

void OnPowerBroadcast(WPARAM wParam, LPARAM lParam) {
  if (wParam != PBT_POWERSETTINGCHANGE || !lParam) return;
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
  if (!IsEqualGUID(setting->PowerSetting, kAwayModeSetting) || setting->DataLength == 0) return;
  DWORD value = 0;
  // The value starts at zero and at most four bytes are copied, so shorter data leaves the
  // remaining bytes zero.
  memcpy(&value, setting->Data, std::min<DWORD>(setting->DataLength, sizeof value));
  // KeepAwake reads this on the one-second tick and stops holding the system and display awake
  // while it is set.
  g_Shell.awayMode = value != 0;
}

// Shown at once, also inside a mode change's box: the box changes no mode, and the player it
// speaks of may be gone once the change is over.
void OnSeekToLiveFailed(HRESULT hr) {
  // Stored before the check below: a failure dispatched while the box is up re-enters here, leaves
  // its code and returns, and the outer loop shows it next. Only the latest is kept, so if B and
  // then C arrive during A's box, C follows A.
  g_Shell.seekFailure = hr;
  if (g_Shell.seekFailureShown) return;
  g_Shell.seekFailureShown = true;
  while (FAILED(g_Shell.seekFailure)) {
    const HRESULT shown = g_Shell.seekFailure;
    // Cleared before the box opens; clearing it afterwards would wipe out a failure that came in
    // meanwhile.
    g_Shell.seekFailure = S_OK;
    ShowSeekToLiveFailure(shown);
  }
  g_Shell.seekFailureShown = false;
}

void OnTrayNotify(HWND window, WPARAM wParam, LPARAM lParam) {
  if (wParam != 100) return;
  if (lParam == WM_RBUTTONUP || lParam == WM_CONTEXTMENU) {
    POINT at;
    GetCursorPos(&at);
    ShowTrayMenu(window, at);
  } else if (lParam == WM_LBUTTONDBLCLK) {
    PostMessageW(window, WM_COMMAND, IDM_OPEN, 0);
  }
}

}  // namespace

// The first request wins: WM_COMMAND after a waiting WM_CLOSE leaves WM_CLOSE in place. Setting
// the timer again under the same id restarts it instead of adding another. The timer handler acts
// on these two messages only.
void DeferClose(HWND window, UINT message) {
  if (!g_Shell.deferredClose) g_Shell.deferredClose = message;
  SetTimer(window, kDeferredCloseTimer, kDeferredCloseRetryMs, nullptr);
}

void CancelDeferredClose(HWND window) {
  if (!g_Shell.deferredClose) return;
  g_Shell.deferredClose = 0;
  KillTimer(window, kDeferredCloseTimer);
}

void ToggleFullScreenAndPanel(HWND window) {
  ToggleFullScreen(window);
  if (g_ControlPanel) SendMessageW(g_ControlPanel, WM_REFRESH, 0, 0);  // its full-screen button
}

// Fails quietly, leaving the previous placement. The structure is copied byte for byte into the
// settings, hence the size check at compile time.
void StorePlacement(HWND window) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return;
  static_assert(sizeof placement == sizeof(StoredPlacement));
  memcpy(&Options().Placement, &placement, sizeof placement);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handlers dereference the manager without a test. It must exist before the window is
  // created, or WM_CREATE passes by and the one-second timer is never started.
  if (!g_tunerManager) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      SetTimer(window, kOneSecondTimer, 1000, nullptr);
      if (g_Shell.registerPowerSettingNotification)
        g_Shell.registerPowerSettingNotification(window, &kAwayModeSetting, DEVICE_NOTIFY_WINDOW_HANDLE);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kOneSecondTimer);
      g_Shell.deferredClose = 0;  // the window goes anyway (and the close's timer with it)
      PostQuitMessage(0);
      return 0;
    case WM_MOVE:
    case WM_SIZE:
      OnSize(window);
      return 0;
    case WM_PAINT:
      PaintMainWindow(window);
      return 0;
    case WM_PRINTCLIENT:
      PaintMainWindowInto(window, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_CLOSE:
      OnClose(window);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
      // Lets the session end, and for WM_ERASEBKGND claims the background as erased so that
      // nothing is filled in before WM_PAINT draws.
      return 1;
    case WM_ENDSESSION:
      // A zero wParam means the shutdown was called off. Otherwise the process may be ended once
      // this returns, without a WM_CLOSE, so the settings are saved now.
      if (wParam) SaveCurrentChannelAndSettings();
      return 0;
    case WM_DEVMODECHANGE:
    case WM_INITMENU:
      return 0;
    case WM_GETMINMAXINFO:
      OnMinMaxInfo(window, reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_CONTEXTMENU:
      ShowContextMenu(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_DISPLAYCHANGE:
      OnDisplayChange();
      return 0;
    case WM_INPUT:
      if (OnRawInput(window, lParam)) return 0;
      break;
    case WM_KEYDOWN:
      // In the guide, a key arriving here only leads back to live view and is not processed
      // further.
      if (g_tunerManager->viewMode == kViewGuide) {
        SetViewMode(kViewLive);
        return 0;
      }
      break;
    case WM_SYSCOMMAND: {
      bool handled = false;
      OnSysCommand(window, wParam, &handled);
      if (handled) return 0;
      break;
    }
    case WM_TIMER:
      OnMainTimer(window, wParam);
      return 0;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      OnMouseMove(window, lParam);
      break;
    case WM_MOUSEHOVER:
      SetCursor(nullptr);  // the cursor goes after 5 seconds without movement
      return 0;
    case WM_LBUTTONDOWN:
      if (!Options().FullScreen) {
        // Dragging anywhere in the picture moves the window.
        POINT at;
        GetCursorPos(&at);
        // Posing as a press on the caption starts the system's own move loop, which expects screen
        // coordinates.
        SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      ToggleFullScreenAndPanel(window);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(window, wParam);
      return 0;
    case WM_POWERBROADCAST:
      OnPowerBroadcast(wParam, lParam);
      return 1;
    case WM_APPCOMMAND: {
      LRESULT result = 0;
      // The result is dropped: the message counts as handled even if no command came of it.
      OnMainCommand(window, IDM_APP_COMMAND, lParam, &result);
      return 1;
    }
    case WM_TRAY_NOTIFY:
      // The program puts no icon in the notification area (the window never stays hidden while
      // the program runs); a sender of this message still gets the tray menu and its commands.
      OnTrayNotify(window, wParam, lParam);
      return 0;
    case WM_PLAYER_GRAPH_EVENT:
      HandleSourceGraphEvents();
      return 0;
    case WM_OVERLAY_RESIZED:
      if (CBDAFilterGraph* graph = CurrentGraph(); graph && g_EngineHooks.readVideoSize)
        g_EngineHooks.readVideoSize(*graph);
      PlaceVideo();
      return 0;
    case WM_SEEK_TO_LIVE_FAILED:
      // Narrowing to 32 bits first keeps the sign bit of a failure code, which FAILED depends on.
      OnSeekToLiveFailed(HRESULT(ULONG(wParam)));
      return 0;
    case WM_TUNER_GRAPH_EVENT:
      if (PlayerShown(CurrentGraph())) HandleSinkGraphEvents();
      return 0;
    case WM_COMMAND: {
      LRESULT result = 0;
      if (OnMainCommand(window, wParam, lParam, &result)) return result;
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
