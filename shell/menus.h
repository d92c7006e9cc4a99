// The check marks and enabled states of the main window's menus, and the context and tray
// menus.
#pragma once

#include <windows.h>

// A null menu (the menu bar detached) is passed on to the system, which then does nothing.
void UpdateMenuState(HMENU menu);
void ShowContextMenu(HWND mainWindow, POINT screenPoint);
void ShowTrayMenu(HWND mainWindow, POINT screenPoint);
