// The "Overscan" dialog (template 153): the four margins cut from the picture's edges, 0 to 50
// each by the arrows (typed numbers are taken as they are). Every change moves the picture at
// once; Cancel puts back the margins the dialog found.
#pragma once

#include <windows.h>

// DialogBoxParamW(IDD_OVERSCAN, owner, OverscanDlgProc, 0); returns 0.
INT_PTR CALLBACK OverscanDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Places the picture again after a margin changed: UpdateVideoPosition, unless a test puts a
// recorder in its place.
extern void (*g_OverscanPlacePicture)();
