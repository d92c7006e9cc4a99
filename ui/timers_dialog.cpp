/*
 * Lists the timers of the tuner manager's table and lets the user delete, edit or add them. Line i
 * of the list box stands for record i, so the selection serves directly as a table index. Each
 * button acts on the table first and then sends WM_REFRESH, which rebuilds all lines from it. The
 * dialog owns its list font, kept in DWLP_USER until WM_DESTROY.
 */
#include "ui/timers_dialog.h"

#include <iterator>

#include "app/center_window.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "resources/guide_ids.h"
#include "ui/timer_dialog.h"
#include "ui/ui_messages.h"

namespace {

TimerTable* Timers() { return g_tunerManager ? &g_tunerManager->timers : nullptr; }

void FillList(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_TIMERS_LIST);
  // Read before the reset, which also drops the selection.
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  TimerTable* table = Timers();
  if (!table) return;
  for (int32_t i = 0; i < table->count; ++i) {
    wchar_t line[512];
    FormatTimerLine(table->records[i], line, std::size(line));
    SendMessageW(list, LB_ADDSTRING, 0, LPARAM(line));
  }
  // The line that was selected stays selected while it exists.
  if (selected >= 0 && selected < table->count) SendMessageW(list, LB_SETCURSEL, WPARAM(selected), 0);
}

// The selected line's timer index, or -1.
int32_t SelectedTimer(HWND dialog) {
  // A result of 0 or more also proves that the table exists, so the delete and edit commands test
  // only the index.
  TimerTable* table = Timers();
  const LRESULT index = SendDlgItemMessageW(dialog, IDC_TIMERS_LIST, LB_GETCURSEL, 0, 0);
  return table && index >= 0 && index < table->count ? int32_t(index) : -1;
}

}  // namespace

INT_PTR CALLBACK TimersDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CenterWindow(dialog);
      SendMessageW(dialog, WM_REFRESH, 0, 0);
      HDC dc = GetDC(dialog);
      // A negative height asks for the character height without internal leading: 8 points at 96
      // dpi give -11.
      const int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
      ReleaseDC(dialog, dc);
      HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Courier New");
      SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(font));
      SendDlgItemMessageW(dialog, IDC_TIMERS_LIST, WM_SETFONT, WPARAM(font), TRUE);
      return TRUE;
    }
    case WM_REFRESH:
      FillList(dialog);
      return TRUE;
    case WM_COMMAND: {
      TimerTable* table = Timers();
      const int32_t selected = SelectedTimer(dialog);
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case IDC_TIMERS_DELETE:
          // The selection is restored by line number: if index 2 was selected and two records
          // remain, nothing is selected afterwards.
          if (selected >= 0) RemoveTimer(table, selected);
          break;
        case IDC_TIMERS_EDIT:
          // Edited in place: the timer keeps its place in the table.
          if (selected >= 0) ShowSetTimerDialog(dialog, &table->records[selected]);
          break;
        case IDC_TIMERS_NEW:
          ShowSetTimerDialog(dialog, nullptr);
          break;
        // Removes from the end until the count reaches 0, so no index goes stale on the way.
        case IDC_TIMERS_DELETE_ALL:
          while (table && table->count > 0) RemoveTimer(table, table->count - 1);
          break;
        // Returns without the refresh, so the list's own notifications do not cause a rebuild.
        default:
          return FALSE;
      }
      SendMessageW(dialog, WM_REFRESH, 0, 0);
      return TRUE;
    }
    case WM_DESTROY:
      if (HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(dialog, DWLP_USER))) {
        // The list lets go of the font before it is deleted.
        SendDlgItemMessageW(dialog, IDC_TIMERS_LIST, WM_SETFONT, 0, FALSE);
        DeleteObject(font);
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR ShowTimersDialog(HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TIMERS), owner, TimersDlgProc, 0);
}
