// The status display: what the player does (play, pause, stop, fast forward, rewind) with the
// time behind live or the position in a recording. Closes itself 5 seconds after the last call.
#pragma once

#include <windows.h>

// Null while closed; the display clears it when it is destroyed.
extern HWND g_StatusWindow;

// Opens the display, or keeps the open one 5 more seconds and refreshes it.
void ShowStatusOsd();
// Closes the display when it is open.
void CloseStatusOsd();
INT_PTR CALLBACK StatusDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
