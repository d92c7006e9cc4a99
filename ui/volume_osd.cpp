/*
 * Shows the volume level and mute state in a modeless dialog that closes itself. ShowVolumeOsd
 * creates the dialog, or posts WM_REFRESH to the one already open. Either way Refresh copies the
 * current options into the controls and restarts the countdown. A one-second timer runs that
 * countdown down and destroys the window, and WM_DESTROY then frees the per-window record and
 * clears the global handle, so the next call creates a new dialog.
 */
#include "ui/volume_osd.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <new>

#include "resources/osd_ids.h"
#include "ui/current_graph.h"
#include "ui/osd_placement.h"
#include "ui/ui_messages.h"

HWND g_VolumeWindow = nullptr;

namespace {

constexpr UINT_PTR kCountdownTimer = 1;
constexpr int kOpenSeconds = 5;
constexpr int kMaxVolume = 20;
// COLORREF is laid out as 0x00BBGGRR, so this is pure blue, not red.
constexpr COLORREF kBarBackground = 0xFF0000;

struct VolumeRecord {
  HWND* handle;
  int countdown;
};

VolumeRecord* Record(HWND dialog) { return reinterpret_cast<VolumeRecord*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void Refresh(HWND dialog, VolumeRecord* record) {
  // Without a tuner manager the countdown is not reset either, so the display still closes on
  // time.
  if (!g_tunerManager) return;
  const OptionsBlock& options = g_tunerManager->options;
  SendDlgItemMessageW(dialog, IDC_VOLUME_BAR, PBM_SETPOS, WPARAM(options.Volume), 0);
  SetDlgItemTextW(dialog, IDC_VOLUME_LABEL, options.Mute ? L"Muting" : L"Volume");
  record->countdown = kOpenSeconds;
}

}  // namespace

void ShowVolumeOsd() {
  if (g_VolumeWindow)
    PostMessageW(g_VolumeWindow, WM_REFRESH, 0, 0);
  else
    g_VolumeWindow = CreateDialogParamW(OsdModule(), MAKEINTRESOURCEW(IDD_VOLUME), MainWindow(), VolumeDlgProc,
                                        reinterpret_cast<LPARAM>(&g_VolumeWindow));
  if (g_VolumeWindow) SetWindowPos(g_VolumeWindow, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

INT_PTR CALLBACK VolumeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages can arrive before WM_INITDIALOG has stored the record, so the cases that use it test
  // for null.
  VolumeRecord* record = message == WM_INITDIALOG ? nullptr : Record(dialog);
  switch (message) {
    case WM_INITDIALOG:
      record = new (std::nothrow) VolumeRecord{reinterpret_cast<HWND*>(lParam), kOpenSeconds};
      if (!record) {
        DestroyWindow(dialog);
        return FALSE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
      SendDlgItemMessageW(dialog, IDC_VOLUME_BAR, PBM_SETRANGE32, 0, kMaxVolume);
      // A themed bar draws its own background and ignores the blue one. A class list that names
      // no class leaves the bar without a theme (Wine keeps its theme for empty names).
      SetWindowTheme(GetDlgItem(dialog, IDC_VOLUME_BAR), L" ", L" ");
      SendDlgItemMessageW(dialog, IDC_VOLUME_BAR, PBM_SETBKCOLOR, 0, kBarBackground);
      SendMessageW(dialog, WM_SIZE, 0, 0);
      SetTimer(dialog, kCountdownTimer, 1000, nullptr);
      SendMessageW(dialog, WM_REFRESH, 0, 0);
      SetWindowLongPtrW(dialog, GWL_EXSTYLE, GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
      return TRUE;
    case WM_SIZE:
      PlaceOsd(dialog, g_VolumeScaler, IDD_VOLUME, 17);
      return TRUE;
    case WM_REFRESH:
      if (record) Refresh(dialog, record);
      return TRUE;
    case WM_TIMER:
      if (wParam != kCountdownTimer || !record) return FALSE;
      // From 5, the fifth tick reaches 0 and closes the window. A refresh resets the count but not
      // the timer's phase, so closing follows it by four to five seconds.
      if (--record->countdown <= 0) DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      if (record) {
        // Clears the handle only if it still names this window, so a newer display's handle
        // survives.
        if (record->handle && *record->handle == dialog) *record->handle = nullptr;
        delete record;
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
      }
      KillTimer(dialog, kCountdownTimer);
      if (g_VolumeScaler.Dialog() == dialog) g_VolumeScaler.Restore();
      return TRUE;
  }
  return FALSE;
}
