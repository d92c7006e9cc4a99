/*
 * Shows the playback state in a small modeless dialog that counts itself down and closes.
 * ShowStatusOsd creates the dialog or restarts the countdown of the open one, and a one-second
 * timer either refreshes the text or destroys the window. The text is gathered from the current
 * graph and the engine hooks and formatted by FormatStatusText. A heap record in DWLP_USER lives
 * from WM_INITDIALOG to WM_DESTROY, where the global window handle is cleared too.
 */
#include "ui/status_osd.h"

#include <new>

#include "app/engine_hooks.h"
#include "resources/osd_ids.h"
#include "ui/current_graph.h"
#include "ui/osd_placement.h"
#include "ui/status_text.h"
#include "ui/ui_messages.h"

HWND g_StatusWindow = nullptr;

namespace {

constexpr UINT_PTR kCountdownTimer = 1;
constexpr int kOpenSeconds = 5;

struct StatusRecord {
  // Points at the variable holding this window's handle, which WM_DESTROY sets to null.
  HWND* handle;
  int countdown;
  CDialogScaler scaler;
};

StatusRecord* Record(HWND dialog) { return reinterpret_cast<StatusRecord*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

void Refresh(HWND dialog) {
  CBDAFilterGraph* graph = CurrentGraph();
  // Without a graph the text already shown stays.
  if (!graph) return;
  PlaybackStatus status = {};
  status.playerState = graph->playerState;
  status.filterState = -1;  // "not set" until the player says otherwise
  bool transitioning = false;
  if (g_EngineHooks.getPlaybackState)
    g_EngineHooks.getPlaybackState(*graph, &status.filterState, &status.rate, &transitioning);
  LONGLONG current = 0, earliest = 0, latest = 0;
  // A missing hook or a failed read leaves this false, and the text then carries no time.
  status.havePositions =
      g_EngineHooks.getPlaybackPositions && SUCCEEDED(g_EngineHooks.getPlaybackPositions(&current, &earliest, &latest));
  status.current = current;
  status.earliest = earliest;
  status.latest = latest;
  wchar_t text[128];
  FormatStatusText(status, text, 128);
  SetDlgItemTextW(dialog, IDC_STATUS_TEXT, text);
}

}  // namespace

void ShowStatusOsd() {
  if (g_StatusWindow) {
    // Sent, not posted, so the countdown is back at 5 before this function goes on.
    SendMessageW(g_StatusWindow, WM_SET_AUTOCLOSE, 0, kOpenSeconds);
    PostMessageW(g_StatusWindow, WM_REFRESH, 0, 0);
  } else {
    g_StatusWindow = CreateDialogParamW(OsdModule(), MAKEINTRESOURCEW(IDD_STATUS), MainWindow(), StatusDlgProc,
                                        reinterpret_cast<LPARAM>(&g_StatusWindow));
  }
  if (g_StatusWindow) SetWindowPos(g_StatusWindow, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CloseStatusOsd() {
  if (g_StatusWindow) DestroyWindow(g_StatusWindow);
}

INT_PTR CALLBACK StatusDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The record is null before WM_INITDIALOG stores it and after WM_DESTROY clears it, so the cases
  // that use it test for null.
  StatusRecord* record = message == WM_INITDIALOG ? nullptr : Record(dialog);
  switch (message) {
    case WM_INITDIALOG:
      record = new (std::nothrow) StatusRecord{reinterpret_cast<HWND*>(lParam), kOpenSeconds, {}};
      if (!record) {
        DestroyWindow(dialog);
        return FALSE;
      }
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
      // Text and placement are set before ShowStatusOsd shows the window.
      SendMessageW(dialog, WM_REFRESH, 0, 0);
      SendMessageW(dialog, WM_SIZE, 0, 0);
      SetTimer(dialog, kCountdownTimer, 1000, nullptr);
      record->countdown = kOpenSeconds;
      return TRUE;
    case WM_SIZE:
      if (record) PlaceOsd(dialog, record->scaler, IDD_STATUS, 15);
      return TRUE;
    case WM_TIMER:
      if (wParam != kCountdownTimer || !record) return FALSE;
      // From 5, four ticks refresh the text and the fifth closes the window, unless
      // WM_SET_AUTOCLOSE raises the count in between.
      if (--record->countdown <= 0)
        DestroyWindow(dialog);
      else
        SendMessageW(dialog, WM_REFRESH, 0, 0);
      return TRUE;
    case WM_SET_AUTOCLOSE:
      if (record) record->countdown = int(lParam);
      return TRUE;
    case WM_REFRESH:
      Refresh(dialog);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, kCountdownTimer);
      if (record) {
        // Cleared only while it still names this dialog, so the handle of another window is not
        // lost.
        if (record->handle && *record->handle == dialog) *record->handle = nullptr;
        record->scaler.Restore();
        delete record;
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
      }
      return TRUE;
  }
  return FALSE;
}
