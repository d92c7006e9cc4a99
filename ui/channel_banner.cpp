/*
 * Fills and refreshes two modeless dialogs laid over the picture. ShowChannelBanner creates them
 * on demand, gets one NowPlayingRecord from GetBannerRecord and writes its texts into the
 * controls, so a repeated call refreshes the same windows. GetBannerRecord chooses between the
 * record carried in the text stream and the live channel's. The window handles and the title font
 * are shared with the dialog procedures, which lay the windows out on WM_SIZE and give up handle
 * and font on WM_DESTROY.
 */
#include "ui/channel_banner.h"

#include <wrl/client.h>

#include <cstring>

#include "app/engine_hooks.h"
#include "common/format_text.h"
#include "filters/itext_renderer.h"
#include "resources/osd_ids.h"
#include "tables/store/now_playing.h"
#include "ui/current_graph.h"
#include "ui/osd_placement.h"
#include "ui/ui_hooks.h"

HWND g_BannerWindow = nullptr;
HWND g_DescriptionWindow = nullptr;

namespace {

// The banner's own font for the programme title, 12 points at the display's scale.
HFONT g_titleFont = nullptr;

// Polls before the text stream's record is trusted for time-shifted viewing.
constexpr int kPollsBeforeTextStream = 6;
// A text stream record older than this before the played position is stale (100-ns units).
constexpr LONGLONG kStaleRecord = 10'000'000;

void LiveRecord(CBDAFilterGraph& graph, NowPlayingRecord* record) {
  // Clamped to 0..100 before it is narrowed to a byte: -5 gives 0 and 300 gives 100, where the
  // bare cast would make 300 into 44.
  int quality = graph.signalQuality < 0 ? 0 : graph.signalQuality > 100 ? 100 : graph.signalQuality;
  FormatNowPlaying(*record, graph.currentChannel, uint8_t(quality));
}

template <size_t N>
void Terminate(wchar_t (&text)[N]) {
  text[N - 1] = 0;
}

// Digits being typed win over the record's number. That branch writes up to 15 digits and a
// terminator without looking at capacity, so out must hold at least 16 units.
void ChannelNumberText(const CBDAFilterGraph& graph, const NowPlayingRecord& record, wchar_t* out, size_t capacity) {
  const char* typed = nullptr;
  int count = g_UiHooks.typedDigits ? g_UiHooks.typedDigits(&typed) : 0;
  if (count > 0 && typed) {
    int n = count < 15 ? count : 15;
    // Going through uint8_t keeps a char above 0x7F from being sign-extended into a wide value
    // such as 0xFF80.
    for (int i = 0; i < n; ++i) out[i] = wchar_t(uint8_t(typed[i]));
    out[n] = 0;
    return;
  }
  // Major 7, minor 1 reads "File 7.1" in player state 3 and "7.1" otherwise; a minor of 0 is
  // dropped, leaving "7".
  const wchar_t* prefix = graph.playerState == 3 ? L"File " : L"";
  if (record.minor != 0)
    FormatWide(out, capacity, L"%ls%d.%d", prefix, record.major, record.minor);
  else
    FormatWide(out, capacity, L"%ls%d", prefix, record.major);
}

void ShowOnTop(HWND window) {
  if (window) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

// A dialog procedure passes a message's result through DWLP_MSGRESULT, while its return value only
// says that the message was handled. The 1 tells Windows that the background is already erased,
// which avoids a flash on repaint.
INT_PTR EraseNothing(HWND dialog) {
  // The labels cover the whole dialog.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
  return TRUE;
}

void ReplaceTitleFont(HWND dialog, double scale) {
  // A negative height asks for the character height without internal leading. At a scale of 96 it
  // is 96 * 12 / 72 = 16, passed as -16.
  HFONT font =
      CreateFontA(-int(scale * 12 / 72 + 0.5), 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "tahoma");
  // The control uses the handle from WM_SETFONT without owning it, so it must get the new font
  // before the old one is deleted.
  SendDlgItemMessageW(dialog, IDC_BANNER_TITLE, WM_SETFONT, WPARAM(font), TRUE);
  if (g_titleFont) DeleteObject(g_titleFont);
  g_titleFont = font;
}

}  // namespace

void GetBannerRecord(CBDAFilterGraph& graph, NowPlayingRecord* record) {
  std::memset(record, 0, sizeof *record);
  Microsoft::WRL::ComPtr<ITextRenderer> renderer;
  if (IUnknown* slot = graph.filterSlots[kSlotTextRenderer]) slot->QueryInterface(IID_ITextRenderer, &renderer);
  // In state 2 the stream's record needs a renderer and enough polls; until both are there the
  // live record is used.
  if (renderer && graph.pollCount >= kPollsBeforeTextStream && graph.playerState == 2) {
    REFERENCE_TIME sampleTime = 0;
    bool fresh = SUCCEEDED(renderer->GetChannelInfo(record, &sampleTime));
    LONGLONG current, earliest, latest;
    // With the position at 50,000,000 and the record at 38,000,000 the gap is 1.2 seconds, so the
    // live record replaces it. A missing hook or a failed position query leaves the stream's
    // record in use.
    if (fresh && g_EngineHooks.getPlaybackPositions &&
        SUCCEEDED(g_EngineHooks.getPlaybackPositions(&current, &earliest, &latest)) &&
        current - sampleTime > kStaleRecord)
      fresh = false;
    if (!fresh) LiveRecord(graph, record);
  } else if (renderer && graph.playerState == 3) {
    REFERENCE_TIME sampleTime = 0;
    renderer->GetChannelInfo(record, &sampleTime);
  } else {
    LiveRecord(graph, record);
  }
  // A record read back from a stream is shown as text: keep every field terminated.
  Terminate(record->channelName);
  Terminate(record->title);
  Terminate(record->timeLine);
  Terminate(record->extraText);
  Terminate(record->description);
}

void ShowChannelBanner(bool show, bool withDescription) {
  if (!show) {
    // The typed digits and the view mode are touched only if a banner is open, so closing twice
    // does not disturb them.
    if (g_BannerWindow) {
      if (g_UiHooks.clearTypedDigits) g_UiHooks.clearTypedDigits();
      if (g_EngineHooks.setViewMode) g_EngineHooks.setViewMode(1);
      DestroyWindow(g_BannerWindow);
    }
    if (g_DescriptionWindow) DestroyWindow(g_DescriptionWindow);
    g_BannerWindow = nullptr;
    g_DescriptionWindow = nullptr;
    return;
  }
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  NowPlayingRecord record;
  GetBannerRecord(*graph, &record);
  wchar_t number[32];
  ChannelNumberText(*graph, record, number, 32);

  HWND main = MainWindow();
  // WM_INITDIALOG arrives inside CreateDialogParamW, before the handle is stored here, so the
  // dialog procedures must work with their own dialog argument.
  if (!g_BannerWindow)
    g_BannerWindow = CreateDialogParamW(OsdModule(), MAKEINTRESOURCEW(IDD_BANNER), main, BannerDlgProc, 0);
  // A panel that is already open stays open and is refreshed even when withDescription is false;
  // only a call with show false closes it.
  if (!g_DescriptionWindow && withDescription)
    g_DescriptionWindow =
        CreateDialogParamW(OsdModule(), MAKEINTRESOURCEW(IDD_DESCRIPTION), main, DescriptionDlgProc, 0);
  ShowOnTop(g_BannerWindow);
  ShowOnTop(g_DescriptionWindow);

  if (HWND banner = g_BannerWindow) {
    SetDlgItemTextW(banner, IDC_BANNER_NUMBER, number);
    SetDlgItemTextW(banner, IDC_BANNER_TITLE, record.title);
    SetDlgItemTextW(banner, IDC_BANNER_NAME, record.channelName);
    SetDlgItemTextW(banner, IDC_BANNER_TIME_LINE, record.timeLine);
  }
  if (g_DescriptionWindow) SetDlgItemTextW(g_DescriptionWindow, IDC_DESCRIPTION_TEXT, record.description);
  if (HWND banner = g_BannerWindow) {
    wchar_t text[64];
    FormatWide(text, 64, L"%d %%", int(record.signalQuality));
    SetDlgItemTextW(banner, IDC_BANNER_SIGNAL, text);
    FormatWide(text, 64, L"%d\u00D7%d", int(graph->videoFormat[0].width), int(graph->videoFormat[0].height));
    SetDlgItemTextW(banner, IDC_BANNER_VIDEO_SIZE, text);
    static const wchar_t* const kWeekdays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    SYSTEMTIME now;
    GetLocalTime(&now);
    FormatWide(text, 64, L"%ls %02d/%02d", kWeekdays[now.wDayOfWeek % 7], int(now.wMonth), int(now.wDay));
    SetDlgItemTextW(banner, IDC_BANNER_DATE, text);
    // Hours 0 and 12 both give 0 here and show as 12: 00:05 is "12:05 AM" and 13:05 is "1:05 PM".
    int hour = now.wHour % 12;
    FormatWide(text, 64, L"%d:%02d %ls", hour == 0 ? 12 : hour, int(now.wMinute), now.wHour < 12 ? L"AM" : L"PM");
    SetDlgItemTextW(banner, IDC_BANNER_CLOCK, text);
  }
}

INT_PTR CALLBACK BannerDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Sent by hand so that the layout and the title font are in place before the window is first
      // shown.
      SendMessageW(dialog, WM_SIZE, 0, 0);
      return TRUE;
    case WM_SIZE: {
      double scale = 0;
      // The font's height comes from the scale, which starts at 0, so the font is rebuilt only
      // when PlaceOsd reports success.
      if (PlaceOsd(dialog, g_BannerScaler, IDD_BANNER, 1, &scale)) ReplaceTitleFont(dialog, scale);
      return TRUE;
    }
    case WM_ERASEBKGND:
      return EraseNothing(dialog);
    case WM_DESTROY:
      // The controls get the dialog's own font back before the fonts they use go.
      if (g_BannerScaler.Dialog() == dialog) g_BannerScaler.Restore();
      if (g_titleFont) DeleteObject(g_titleFont);
      g_titleFont = nullptr;
      // The comparison keeps a dialog that goes late from clearing the handle of its successor.
      if (g_BannerWindow == dialog) g_BannerWindow = nullptr;
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK DescriptionDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendMessageW(dialog, WM_SIZE, 0, 0);
      return TRUE;
    case WM_SIZE:
      PlaceOsd(dialog, g_DescriptionScaler, IDD_DESCRIPTION, 6);
      return TRUE;
    case WM_ERASEBKGND:
      return EraseNothing(dialog);
    case WM_DESTROY:
      // The scaler is restored only if it is attached to this very dialog, as in BannerDlgProc;
      // this panel has no font of its own to delete.
      if (g_DescriptionScaler.Dialog() == dialog) g_DescriptionScaler.Restore();
      if (g_DescriptionWindow == dialog) g_DescriptionWindow = nullptr;
      return TRUE;
  }
  return FALSE;
}
