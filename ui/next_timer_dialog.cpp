/*
 * Shows the wait for the next timer as one line in a list box. It is worked out once, from the
 * local time at which the dialog opens, and does not count down afterwards.
 */
#include "ui/next_timer_dialog.h"

#include "app/center_window.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "common/format_text.h"
#include "resources/guide_ids.h"
#include "ui/local_time.h"

std::wstring NextTimerText(uint32_t s) {
  if (s == 0xFFFFFFFFu) return L"No timer is due.";
  wchar_t text[32];
  // Hours are not carried into days: 90061 seconds reads 25:01:01.
  FormatWide(text, 32, L"%02u:%02u:%02u", s / 3600, s % 3600 / 60, s % 60);
  return text;
}

INT_PTR CALLBACK NextTimerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterWindow(dialog);
      int64_t now;
      // This value stays when there is no tuner manager or the local time cannot be had, so both
      // read as no timer due.
      uint32_t seconds = 0xFFFFFFFFu;
      if (g_tunerManager && LocalSeconds(CurrentTime(), &now))
        seconds = GetSecondsToNextTimer(&g_tunerManager->timers, now);
      SendDlgItemMessageW(dialog, IDC_NEXT_RECORD_LIST, LB_ADDSTRING, 0, LPARAM(NextTimerText(seconds).c_str()));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR ShowNextTimerDialog(HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_NEXT_RECORD_TIME), owner, NextTimerDlgProc, 0);
}
