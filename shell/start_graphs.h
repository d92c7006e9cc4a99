// Starting the tuner graphs at start-up and after the settings changed, and reloading the
// settings file.
#pragma once

#include <windows.h>

#include <cstdint>

// The settings dialog as the start loop opens it (modal, owned by the main window); returns the
// dialog result (IDOK, IDCANCEL, or -1 when it could not be shown). Tests install their own;
// null restores the program's.
using SettingsDialogFunction = INT_PTR (*)(HWND owner);
void SetSettingsDialogFunction(SettingsDialogFunction function);
INT_PTR ShowSettingsDialog(HWND owner);

// Until a graph runs in the requested mode: the settings dialog first when asked (Cancel gives
// E_FAIL), then the graphs made afresh for the configured tuners, the choices checked and the
// first graph started; every failure is shown and the settings dialog opened again.
HRESULT StartGraphs(uint8_t tunerState, uint8_t playerState, bool showSettingsFirst);
// Tears the current graph down and starts again in the mode it had (after the settings
// dialog's OK).
HRESULT RestartGraphs();
// Reads the settings file again in place of the channels, timers and options in memory, then
// restarts the graphs. Refused ("Recording in progress.") while a tuner records; nothing
// changes when the file cannot be opened.
HRESULT ReloadSettings();

// True when any graph records (tuner state 48).
bool IsAnyTunerRecording(const struct TunerManager& manager);
