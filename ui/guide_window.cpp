#include "ui/guide_window.h"

#include "app/engine_hooks.h"
#include "app/video_window.h"
#include "common/modulation.h"
#include "resources/guide_ids.h"
#include "ui/channel_banner.h"
#include "ui/current_graph.h"
#include "ui/dialog_scaler.h"
#include "ui/grid_window.h"
#include "ui/guide_record.h"
#include "ui/local_time.h"
#include "ui/osd_placement.h"
#include "ui/ui_hooks.h"
#include "ui/ui_messages.h"

HWND g_GuideWindow = nullptr;

namespace {

constexpr uint8_t kViewLive = 1, kViewGuide = 2;
// The banner shows the channel tuned from the guide this long.
constexpr int kTunedBannerSeconds = 6;

void SetGuideViewMode(uint8_t mode) {
  if (g_EngineHooks.setViewMode)
    g_EngineHooks.setViewMode(mode);
  else if (g_tunerManager)
    g_tunerManager->viewMode = mode;
  // Leaving the guide's view closes it, whoever keeps the view mode.
  if (mode != kViewGuide && g_GuideWindow) DestroyWindow(g_GuideWindow);
}

// Over the picture: scaled to its height (a 350-pixel picture gives 96 pixels per inch), centred,
// a twentieth of its height down.
void Place(HWND dialog) {
  if (g_GuideScaler.Applying()) return;
  RECT video = {};
  if (CBDAFilterGraph* graph = CurrentGraph())
    GetOsdVideoRect(*graph, &video);
  else
    GetClientRect(GetParent(dialog), &video);
  const int height = video.bottom - video.top;
  const double scale = (height ? height : 256) / 350.0 * 96;
  g_GuideScaler.ApplyCentred(GetModuleHandleW(nullptr), dialog, IDD_GUIDE, scale, video.top + height / 20);
}

void Navigate(HWND dialog, int command) {
  GuideGrid* grid = GetGuideGrid(GetDlgItem(dialog, IDC_GUIDE_PROGRAMMES));
  const GuideRedraw redraw = NavigateGuide(g_GuideView, command, grid ? grid->RowCount() : 0);
  SendDlgItemMessageW(dialog, IDC_GUIDE_PROGRAMMES, WM_REFRESH, 0, 0);
  const int second = redraw == GuideRedraw::ChannelColumn ? IDC_GUIDE_CHANNELS : IDC_GUIDE_TIME_HEADER;
  SendDlgItemMessageW(dialog, second, WM_REFRESH, 0, 0);
}

// The selected row's channel, tuned on the current graph; the guide closes. Nothing without a
// selection.
void Tune() {
  const GuideRowChannel* channel = g_GuideView.selectedChannel;
  if (!channel) return;
  TuneRequest request = channel->tune;  // a copy: the guide's copies go with it
  if (g_tunerManager) {
    request.channelMap = uint8_t(g_tunerManager->options.ChannelMap);
    request.modulation = ModulationToByte(g_tunerManager->options.Modulation);
  }
  SetGuideViewMode(kViewLive);
  if (CBDAFilterGraph* graph = CurrentGraph()) graph->PostTuneRequest(request, true);
  if (g_UiHooks.setBannerCountdown) {
    g_UiHooks.setBannerCountdown(kTunedBannerSeconds);
    ShowChannelBanner(true, false);
  }
}

void RecordSelected(HWND dialog) {
  const GuideViewState& v = g_GuideView;
  if (!v.selectedEvent || !v.selectedChannel) return;
  GuideEvent programme = *v.selectedEvent;
  programme.start = v.selectedEventStart;
  programme.duration = v.selectedEventEnd - v.selectedEventStart;
  RecordOnce(programme, v.selectedChannel->tune);
  SendDlgItemMessageW(dialog, IDC_GUIDE_PROGRAMMES, WM_REFRESH, 0, 0);
}

}  // namespace

void ShowGuide() {
  if (g_GuideWindow) {
    SetGuideViewMode(kViewLive);
    return;
  }
  RegisterGridWindowClass();
  // A new window, range and selection; nothing from the last opening is kept.
  g_GuideView.Reset(CurrentTime());
  SetGuideViewMode(kViewGuide);
  HWND parent = MainWindow();
  CBDAFilterGraph* graph = CurrentGraph();
  if (graph && graph->playerState != 0 && g_VideoWindow) parent = g_VideoWindow;
  HWND guide = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_GUIDE), parent, GuideDlgProc, 0);
  if (!guide) {
    SetGuideViewMode(kViewLive);
    return;
  }
  g_GuideWindow = guide;
  SendMessageW(guide, WM_SIZE, 0, 0);
  InvalidateRect(guide, nullptr, TRUE);
  UpdateWindow(guide);
}

INT_PTR CALLBACK GuideDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      g_GuideWindow = dialog;
      SendMessageW(dialog, WM_SIZE, 0, 0);
      return FALSE;  // the main window keeps the keyboard
    case WM_SIZE:
      Place(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          SetGuideViewMode(kViewLive);
          return TRUE;
        case IDM_GUIDE_TUNE:
          Tune();
          return TRUE;
        case IDM_GUIDE_STOP_SOURCE:
          return TRUE;
        case IDM_RECORD_ONCE:
          RecordSelected(dialog);
          return TRUE;
        case IDM_GUIDE_DOWN:
        case IDM_GUIDE_UP:
        case IDM_GUIDE_PAGE_UP:
        case IDM_GUIDE_PAGE_DOWN:
        case IDM_GUIDE_RIGHT:
        case IDM_GUIDE_LEFT:
        case IDM_GUIDE_DAY_FORWARD:
        case IDM_GUIDE_DAY_BACK:
          Navigate(dialog, LOWORD(wParam));
          return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The scaled font goes with the guide; the grids free their copies as they go.
      if (g_GuideScaler.Dialog() == dialog) g_GuideScaler.Restore();
      if (g_GuideWindow == dialog) g_GuideWindow = nullptr;
      return FALSE;
  }
  return FALSE;
}
