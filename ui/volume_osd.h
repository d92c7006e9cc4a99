// The volume display: a bar of the volume level (0 to 20) and "Volume" or "Muting". Closes itself
// 5 seconds after the last change.
#pragma once

#include <windows.h>

// Null while closed; the display clears it when it is destroyed.
extern HWND g_VolumeWindow;

// Opens the display, or refreshes the open one (which keeps it 5 more seconds).
void ShowVolumeOsd();
INT_PTR CALLBACK VolumeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
