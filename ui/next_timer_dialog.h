// "Next Record Time" (template 183): how long until the next timer is due.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

INT_PTR CALLBACK NextTimerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// DialogBoxParam of template 183 with NextTimerDlgProc.
INT_PTR ShowNextTimerDialog(HWND owner);

// The dialog's line for a wait in seconds: "hh:mm:ss", or a note when no timer is due
// (0xFFFFFFFF).
std::wstring NextTimerText(uint32_t seconds);
