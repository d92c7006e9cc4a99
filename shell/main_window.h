// The main window: its class, its window procedure with the command table, and the routines
// the procedure shares with start-up and the user interface.
#pragma once

#include <windows.h>

// The single-instance protocol finds the running copy by this class and its title.
constexpr wchar_t kMainWindowClass[] = L"F69804BE-062A-4C85-B5C5-D38946DA0F80";

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The command table (WM_COMMAND); false for numbers it does not handle, which go to the
// default window procedure.
bool OnMainCommand(HWND window, WPARAM wParam, LPARAM lParam, LRESULT* result);

// One character of direct channel entry: '0' to '9' and '.', '\n' ends the entry.
void EnterChannelDigit(char c);

// Sizes the main window so that the picture's area is width by height (the control panel's
// strip and the menu bar come on top), leaving full screen.
void SetClientSize(HWND window, int width, int height);

// ToggleFullScreen, then the control panel's full-screen button follows.
void ToggleFullScreenAndPanel(HWND window);

// The window placement into the options (not in full screen, where it would be the screen's).
void StorePlacement(HWND window);

// Keeps a close (message WM_CLOSE, or WM_COMMAND for the tray's Close) that arrived while a
// graph's mode was changing; kDeferredCloseTimer carries it out later. A second close while one
// waits is the same close.
void DeferClose(HWND window, UINT message);
// An open command that arrives after a close that waits cancels it: the viewer's last request
// wins.
void CancelDeferredClose(HWND window);

// The open command (40151): live viewing on the current graph; S_OK without a graph.
HRESULT OpenLiveViewing();

// The one-second timer, the two test timers and the timers of deferred commands.
void OnMainTimer(HWND window, UINT_PTR id);
// Restarts the screen saver's idle time; the one-second tick calls it at most every half minute
// while a player runs (replaceable, so that the calls can be counted).
extern void (*g_RestartScreenSaver)();

// Generates a day's worth of one-minute timers on random listed channels.
void RunRandomTimerTest();
