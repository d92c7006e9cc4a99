// The main window's timers: the one-second tick that polls every graph and counts the banner
// down, the two test timers, and the timers that bring back commands held back by a mode change.
#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/tuner_manager.h"
#include "resources/shell_ids.h"
#include "shell/main_window.h"
#include "shell/screen_saver_restart.h"
#include "shell/shell_state.h"
#include "shell/tuner_switch.h"
#include "shell/view_mode.h"
#include "ui/channel_banner.h"

namespace {

ScreenSaverRestart g_screenSaverRestart;

void RestartScreenSaverIdleTime() {
  BOOL active = FALSE;
  if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0) && active)
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active, nullptr, 0);
}

// A player runs: the system and display stay awake, and now and then the screen saver's idle time
// restarts.
void KeepAwake() {
  if (g_screenSaverRestart.Due(GetTickCount()) && g_RestartScreenSaver) g_RestartScreenSaver();
  if (!g_Shell.awayMode) SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
}

void OneSecond() {
  if (g_InTransition) return;  // a graph's mode is changing
  const TunerManager& m = *g_tunerManager;
  for (uint32_t i = 0; i < m.graphCount && i < kMaxTuners; ++i) {
    CBDAFilterGraph* graph = m.graphs[i];
    if (!graph) continue;
    graph->PollNow();
    if (graph->playerState != 0) KeepAwake();
  }
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || graph->playerState < 1 || graph->playerState > 3 || g_Shell.bannerCountdown == 0) return;
  ShowChannelBanner(true, false);  // refreshes what it shows
  if (--g_Shell.bannerCountdown != 0) return;
  if (g_BannerWindow) {
    g_Shell.typedDigitCount = 0;
    SetViewMode(kViewLive);
    DestroyWindow(g_BannerWindow);
    g_BannerWindow = nullptr;
  }
  if (g_DescriptionWindow) {
    DestroyWindow(g_DescriptionWindow);
    g_DescriptionWindow = nullptr;
  }
  g_Shell.descriptionShown = false;
}

}  // namespace

void (*g_RestartScreenSaver)() = RestartScreenSaverIdleTime;

void OnMainTimer(HWND window, UINT_PTR id) {
  switch (id) {
    case kOneSecondTimer:
      OneSecond();
      break;
    case kScanTestTimer:
      if (CBDAFilterGraph* graph = CurrentGraph(); graph && (graph->playerState == 1 || graph->playerState == 2))
        PostMessageW(window, WM_COMMAND, IDM_CHANNEL_UP, 0);
      break;
    case kDeferredOpenTimer:
      // Carried out here, not posted as the command again: an open arriving is what cancels a
      // waiting close, and a close asked for after this one is the viewer's last request.
      if (!g_InTransition) {
        KillTimer(window, kDeferredOpenTimer);
        OpenLiveViewing();
      }
      break;
    case kDeferredCloseTimer:
      // Also not while a box or dialog that the change's failure opened holds the window (the
      // start-up's settings dialog, its "failed to start" box): the window is not taken from
      // under them. The close is asked for again, so a recording that runs by then keeps it;
      // sent, not posted, so that no open can arrive between its decision and the window's end.
      if (!g_InTransition && IsWindowEnabled(window)) {
        KillTimer(window, kDeferredCloseTimer);
        const UINT message = g_Shell.deferredClose;
        g_Shell.deferredClose = 0;
        if (message == WM_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
        if (message == WM_COMMAND) SendMessageW(window, WM_COMMAND, IDM_TRAY_CLOSE, 0);
      }
      break;
    case kLaunchTestTimer:
      if (++g_Shell.launchTestTicks % 2) {
        if (CBDAFilterGraph* graph = CurrentGraph()) graph->GoToBackground();
      } else {
        ResumeLiveView();
      }
      break;
    default:
      break;
  }
}
