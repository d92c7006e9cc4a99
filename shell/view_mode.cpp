#include "shell/view_mode.h"

#include <windows.h>

#include "app/tuner_manager.h"
#include "app/window_messages.h"
#include "shell/pending_ui.h"
#include "shell/shell_state.h"

namespace {

void DestroyAndClear(HWND& window) {
  if (window) DestroyWindow(window);
  window = nullptr;
}

void RefreshControlPanel() {
  if (g_Shell.controlPanel) SendMessageW(g_Shell.controlPanel, WM_REFRESH, 0, 0);
}

}  // namespace

int SetViewMode(uint8_t mode) {
  if (!g_tunerManager) return 0;
  uint8_t& current = g_tunerManager->viewMode;
  const uint8_t old = current;
  if (old == kViewLive && mode == kViewGuide) {
    // The guide covers the picture: the displays over it go.
    g_Shell.bannerCountdown = 0;
    if (pending_ui::g_Banner) {
      g_Shell.typedDigitCount = 0;
      DestroyAndClear(pending_ui::g_Banner);
    }
    DestroyAndClear(pending_ui::g_Description);
    DestroyAndClear(pending_ui::g_VolumeDisplay);
    current = mode;
    RefreshControlPanel();
  } else if (old == kViewGuide && (mode == kViewNone || mode == kViewLive)) {
    DestroyAndClear(pending_ui::g_Guide);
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
