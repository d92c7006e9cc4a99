// Where an on-screen display goes: rescaled to the current picture's height (a 350-pixel picture
// gives the normal 96 pixels per inch), centred in the main window's client area and placed at
// the k-th twentieth of the picture's height.
#pragma once

#include <windows.h>

#include "ui/dialog_scaler.h"

class CBDAFilterGraph;

// The picture's rectangle in the main window's client area; before the picture is placed, the
// picture's aspect fitted into the video area.
void GetOsdVideoRect(CBDAFilterGraph& graph, RECT* rect);
// Re-lays `dialog` from `templateId` with `scaler`. False, with nothing done, when there is no
// current graph or when the scaler is already laying the dialog out (the WM_SIZE its own move
// sends); `scale` then is left alone.
bool PlaceOsd(HWND dialog, CDialogScaler& scaler, int templateId, int k, double* scale = nullptr);

// The module the dialog templates and icons are in.
inline HMODULE OsdModule() { return GetModuleHandleW(nullptr); }
