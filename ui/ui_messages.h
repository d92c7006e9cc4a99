// The program's own window messages that the displays, the control panel and the guide take.
#pragma once

#include <windows.h>

// Re-read what the window shows and redraw it (control panel, status and volume displays,
// guide grid windows, "Set Timer" dialog).
constexpr UINT WM_REFRESH = WM_USER + 2;
// Status display: lParam = seconds until it closes.
constexpr UINT WM_SET_AUTOCLOSE = WM_USER + 8;
