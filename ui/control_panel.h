// The control panel: a remote control on the screen along the bottom of the main window. Its
// buttons forward the same commands, keys and application commands as the keyboard and the
// remote, to the window it is created in (the main window) or to the guide; the position slider
// seeks within the time-shift buffer or a recording.
#pragma once

#include <windows.h>
#include <commctrl.h>

// The panel while it exists; cleared when it is destroyed.
extern HWND g_ControlPanel;

// The procedure of template 165, created as a child of the main window.
INT_PTR CALLBACK ControlPanelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Loads the panel's icons (and, with common controls 6, one image list per icon) and frees them.
void LoadControlPanelIcons();
void FreeControlPanelIcons();
// Shows icon `iconId` (one of those loaded) on `button`.
void SetControlPanelIcon(HWND button, int iconId);
// The loaded icon and, with common controls 6, its image list; null when not loaded.
HICON GetControlPanelIcon(int iconId);
HIMAGELIST GetControlPanelImageList(int iconId);

// Subclass procedures of the buttons that repeat while held: the channel and arrow buttons every
// 500 ms, the volume buttons every 200 ms. Each sends its button's WM_COMMAND to the panel at once
// and on every repeat.
LRESULT CALLBACK ChannelRepeatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK VolumeRepeatButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
// Subclasses `button` with `procedure`; every repeat button shares the one standard button
// procedure they replace.
void SubclassRepeatButton(HWND button, WNDPROC procedure);
