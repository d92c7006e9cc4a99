// The "Settings" dialog (template 159): a tab control with one page, "DirectShow Filters"
// (template 161), where the viewer chooses the DTV tuner, the MPEG-2 video decoder, the AC-3
// audio decoder and the video renderer. OK writes the choices into the tuner manager and its
// options; Cancel changes nothing. Nothing here writes the settings file.
#pragma once

#include <windows.h>

// DialogBoxParamW(IDD_SETTINGS, owner, SettingsDlgProc, 0): 1 for OK, 2 for Cancel.
INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The page; WM_COMMAND 1 (IDOK) from the settings dialog applies it.
INT_PTR CALLBACK FiltersPageDlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
