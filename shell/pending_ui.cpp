/*
 * Answers the main window's calls with fixed results and notes most of them by name in an attached
 * log. The banner, description, status and volume displays also keep state: Open and Close create
 * and destroy hidden child windows, and a non-null handle means that the display is open. Hiding
 * an open banner reaches beyond this state, as it also drops the typed digits and returns to the
 * live view mode.
 */
#include "shell/pending_ui.h"

#include <cstdio>

#include "shell/shell_state.h"
#include "shell/view_mode.h"

namespace pending_ui {

namespace {

// Borrowed, not owned: the vector must outlive its attachment, which ends when SetCallLog gets
// null or another log.
std::vector<std::string>* g_log = nullptr;
int g_settingsShown = 0;

void Note(const char* text) {
  if (g_log) g_log->emplace_back(text);
}

// The displays are invisible windows over the main window for now: they show nothing, but they
// open and close as the real ones do.
void Open(HWND& window) {
  // An open display keeps its window when shown again. Without a main window there is no parent
  // for a child window, so the handle stays null.
  if (!window && g_Shell.mainWindow)
    window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 0, 0, g_Shell.mainWindow, nullptr, nullptr, nullptr);
}

void Close(HWND& window) {
  if (window) DestroyWindow(window);
  window = nullptr;
}

}  // namespace

void SetCallLog(std::vector<std::string>* log) { g_log = log; }

HWND g_Banner = nullptr;
HWND g_Description = nullptr;
HWND g_StatusDisplay = nullptr;
HWND g_VolumeDisplay = nullptr;
HWND g_Guide = nullptr;

void ShowChannelBanner(bool show, bool withDescription) {
  Note(!show ? "ShowChannelBanner(hide)" : withDescription ? "ShowChannelBanner(description)" : "ShowChannelBanner");
  if (!show) {
    // The digits and the view mode are reset only if a banner was open; hiding when none is open
    // leaves both alone.
    if (g_Banner) {
      g_Shell.typedDigitCount = 0;
      SetViewMode(kViewLive);
    }
    Close(g_Banner);
    Close(g_Description);
    return;
  }
  Open(g_Banner);
  if (withDescription) Open(g_Description);
}
void ShowStatusOsd() {
  Note("ShowStatusOsd");
  Open(g_StatusDisplay);
}
void ShowVolumeOsd() {
  Note("ShowVolumeOsd");
  Open(g_VolumeDisplay);
}
void ShowGuide() { Note("ShowGuide"); }
// FALSE tells the dialog manager that the message was not handled, so its default processing
// follows.
INT_PTR CALLBACK ControlPanelDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
void RegisterGlassStatic() {}
void CreateGuideViewState() {}

INT_PTR ShowChannelsDialog(HWND) {
  Note("ChannelsDialog");
  return IDCANCEL;
}
INT_PTR ShowChannelPropertiesDialog(HWND) {
  Note("ChannelPropertiesDialog");
  return IDCANCEL;
}
INT_PTR ShowSettingsDialog(HWND) {
  Note("SettingsDialog");
  // The count is never reset, so IDOK comes once per process.
  return g_settingsShown++ == 0 ? IDOK : IDCANCEL;
}
INT_PTR ShowOverscanDialog(HWND) {
  Note("OverscanDialog");
  return IDCANCEL;
}
INT_PTR ShowSetTimerDialog(HWND) {
  Note("SetTimerDialog");
  return IDCANCEL;
}
INT_PTR ShowTimersDialog(HWND) {
  Note("TimersDialog");
  return IDCANCEL;
}
INT_PTR ShowNextRecordTimeDialog(HWND) {
  Note("NextRecordTimeDialog");
  return IDCANCEL;
}

void StepVolume(int step) {
  char text[32];
  // The longest text, "StepVolume(-2147483648)", has 23 characters and fits with its terminator.
  std::snprintf(text, sizeof text, "StepVolume(%d)", step);
  Note(text);
}
HRESULT ApplyVolume(CBDAFilterGraph&) {
  Note("ApplyVolume");
  return E_NOTIMPL;
}
HRESULT SkipBy(CBDAFilterGraph&, LONGLONG delta) {
  char text[48];
  std::snprintf(text, sizeof text, "SkipBy(%lld)", static_cast<long long>(delta));
  Note(text);
  return E_NOTIMPL;
}
HRESULT SetPlaybackRate(CBDAFilterGraph&, double rate) {
  char text[48];
  std::snprintf(text, sizeof text, "SetPlaybackRate(%g)", rate);
  Note(text);
  return E_NOTIMPL;
}
HRESULT SetCaptions(CBDAFilterGraph&, bool on) {
  Note(on ? "SetCaptions(1)" : "SetCaptions(0)");
  return E_NOTIMPL;
}
HRESULT StopTunerGraph(CBDAFilterGraph&) {
  Note("StopTunerGraph");
  return E_NOTIMPL;
}
HWND VideoWindow() { return nullptr; }
void InstallEngineHooks() {}

}  // namespace pending_ui
