/*
 * Keeps the view mode in the tuner manager, closes the windows that a change leaves behind and
 * tells the control panel to refresh. Transitions without a branch of their own just store the new
 * mode.
 */
#include "shell/view_mode.h"

#include <windows.h>

#include "app/tuner_manager.h"
#include "shell/shell_state.h"
#include "ui/channel_banner.h"
#include "ui/control_panel.h"
#include "ui/ui_messages.h"
#include "ui/volume_osd.h"
#include "ui/guide_window.h"

namespace {

// Takes the global by reference so that it is null afterwards and no stale handle is used or
// destroyed twice.
void DestroyAndClear(HWND& window) {
  if (window) DestroyWindow(window);
  window = nullptr;
}

void RefreshControlPanel() {
  if (g_ControlPanel) SendMessageW(g_ControlPanel, WM_REFRESH, 0, 0);
}

}  // namespace

int SetViewMode(uint8_t mode) {
  if (!g_tunerManager) return 0;
  uint8_t& current = g_tunerManager->viewMode;
  const uint8_t old = current;
  if (old == kViewLive && mode == kViewGuide) {
    // The guide covers the picture: the displays over it go.
    g_Shell.bannerCountdown = 0;
    if (g_BannerWindow) {
      g_Shell.typedDigitCount = 0;
      DestroyAndClear(g_BannerWindow);
    }
    DestroyAndClear(g_DescriptionWindow);
    DestroyAndClear(g_VolumeWindow);
    current = mode;
    RefreshControlPanel();
  } else if (old == kViewGuide && (mode == kViewNone || mode == kViewLive)) {
    DestroyAndClear(g_GuideWindow);
    current = mode;
    RefreshControlPanel();
  } else if (old == kViewLive && mode == kViewNone) {
    current = mode;
    RefreshControlPanel();
  } else {
    current = mode;
  }
  return 0;
}
