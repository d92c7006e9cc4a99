#include "ui/control_panel.h"

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kChannelRepeatMs = 500;
constexpr UINT kVolumeRepeatMs = 200;

// Every repeat button is a standard button: one previous procedure serves them all.
WNDPROC g_buttonProc = nullptr;
// A channel (or arrow) button, or a volume button, is held down.
bool g_channelHeld = false;
bool g_volumeHeld = false;

void SendClick(HWND button) {
  SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void Press(HWND button, UINT repeatMs, bool& held) {
  SetTimer(button, kRepeatTimer, repeatMs, nullptr);
  SetCapture(button);
  SetFocus(button);
  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  SendClick(button);
  held = true;
}

void Release(HWND button, bool& held) {
  // Cleared first: releasing the capture sends WM_CAPTURECHANGED back here.
  held = false;
  KillTimer(button, kRepeatTimer);
  SendMessageW(button, BM_SETSTATE, FALSE, 0);
  if (GetCapture() == button) ReleaseCapture();
}

LRESULT RepeatButton(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT repeatMs, bool& held) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Press(button, repeatMs, held);
      return 0;
    case WM_TIMER:
      if (wParam != kRepeatTimer) break;
      if (held) SendClick(button);
      return 0;
    case WM_LBUTTONUP:
      if (!held) break;
      Release(button, held);
      return 0;
    case WM_CAPTURECHANGED:
      // The button lost the mouse without a button-up (released elsewhere, another window took
      // the capture): the repeat stops as well.
      if (held) Release(button, held);
      break;
  }
  return g_buttonProc ? CallWindowProcW(g_buttonProc, button, message, wParam, lParam)
                      : DefWindowProcW(button, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ChannelRepeatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  return RepeatButton(button, message, wParam, lParam, kChannelRepeatMs, g_channelHeld);
}

LRESULT CALLBACK VolumeRepeatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  return RepeatButton(button, message, wParam, lParam, kVolumeRepeatMs, g_volumeHeld);
}

void SubclassRepeatButton(HWND button, WNDPROC procedure) {
  if (!button) return;
  LONG_PTR previous = SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  if (!g_buttonProc && previous) g_buttonProc = reinterpret_cast<WNDPROC>(previous);
}
