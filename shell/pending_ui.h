// Stand-ins for the displays, dialogs and engine steps that the main window calls but that the
// program does not have yet. Each one shows nothing (or answers E_NOTIMPL), so start-up and
// every command run without them; each is replaced by the real routine as it arrives. Calls are
// noted in a log that tests may attach.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CBDAFilterGraph;

namespace pending_ui {

// Null: calls are not noted.
void SetCallLog(std::vector<std::string>* log);

// --- On-screen displays, guide and control panel. The windows are never created here, so
// their handles stay null.
extern HWND g_Banner;
extern HWND g_Description;
extern HWND g_StatusDisplay;
extern HWND g_VolumeDisplay;
extern HWND g_Guide;
void ShowChannelBanner(bool show, bool withDescription);
void ShowStatusOsd();
void ShowVolumeOsd();
void ShowGuide();
INT_PTR CALLBACK ControlPanelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterGlassStatic();
void CreateGuideViewState();

// --- Modal dialogs; each returns the dialog's result.
INT_PTR ShowChannelsDialog(HWND owner);
INT_PTR ShowChannelPropertiesDialog(HWND owner);
// OK the first time (the choices stay as they are), Cancel after that: with no dialog to mend
// the choices, a start that failed once would only fail again.
INT_PTR ShowSettingsDialog(HWND owner);
INT_PTR ShowOverscanDialog(HWND owner);
INT_PTR ShowSetTimerDialog(HWND owner);
INT_PTR ShowTimersDialog(HWND owner);
INT_PTR ShowNextRecordTimeDialog(HWND owner);

// --- Engine steps of playback and the video window.
void StepVolume(int step);
HRESULT ApplyVolume(CBDAFilterGraph& graph);
HRESULT SkipBy(CBDAFilterGraph& graph, LONGLONG delta);
HRESULT SetPlaybackRate(CBDAFilterGraph& graph, double rate);
HRESULT SetCaptions(CBDAFilterGraph& graph, bool on);
HRESULT StopTunerGraph(CBDAFilterGraph& graph);
// The video window inside the main window; null while there is none.
HWND VideoWindow();
// The engine's steps for building graphs; start-up installs them once they exist.
void InstallEngineHooks();

}  // namespace pending_ui
