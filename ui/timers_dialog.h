// The timers list (template 158): every timer of the table, one line each, with delete, edit,
// new and delete-all buttons.
#pragma once

#include <windows.h>

INT_PTR CALLBACK TimersDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// DialogBoxParam of template 158 with TimersDlgProc.
INT_PTR ShowTimersDialog(HWND owner);
