#pragma once

#include <windows.h>

// WM_PAINT of the main window: the picture's area black, the control panel's strip in the
// button face colour.
void PaintMainWindow(HWND mainWindow);
// The same into a given device context (WM_PRINTCLIENT, for captures).
void PaintMainWindowInto(HWND mainWindow, HDC dc);
