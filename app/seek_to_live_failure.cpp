#include "app/seek_to_live_failure.h"

#include "app/error_box.h"
#include "app/hresult_name.h"
#include "app/tuner_manager.h"
#include "app/window_messages.h"

void ShowSeekToLiveFailure(HRESULT hr) { ShowErrorBox("Player can not seek to live. Error: %s", GetHResultName(hr)); }

void PostSeekToLiveFailure(HRESULT hr) {
  if (SUCCEEDED(hr) || !g_tunerManager) return;
  // Without a window there is nobody to tell (a null window would post to this thread instead).
  if (HWND main = reinterpret_cast<HWND>(g_tunerManager->mainWindow))
    PostMessageW(main, WM_SEEK_TO_LIVE_FAILED, WPARAM(ULONG(hr)), 0);
}
