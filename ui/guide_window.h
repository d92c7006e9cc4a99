// The programme guide: a modeless, borderless dialog (template 121) over the picture with the
// selected programme's description, the date, a time header, a channel column and the programme
// grid. The main window opens and closes it with ShowGuide and forwards the navigation keys to it
// as commands while the view mode is 2.
#pragma once

#include <windows.h>

// The open guide, or null.
extern HWND g_GuideWindow;

// Opens the guide, or closes it when it is open.
void ShowGuide();
INT_PTR CALLBACK GuideDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
