// The program's own window messages (the graph threads' thread messages are beside
// CBDAFilterGraph). Senders and receivers are named with each.
#pragma once

#include <windows.h>

// Re-read and redraw: to the control panel, the guide's grid windows, the "Set Timer" dialog,
// the status and volume displays.
constexpr UINT WM_REFRESH = WM_USER + 2;
// The channel scan and edit dialogs post it to themselves; wParam 104.
constexpr UINT WM_SCAN_CHANNEL = WM_USER + 6;
// To the status display: lParam the seconds until it closes.
constexpr UINT WM_SET_AUTOCLOSE = WM_USER + 8;
// From a notification-area icon to the main window: wParam 100, lParam the mouse message.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 9;
// The graphs' event notifications and the overlay's size change, to the main window.
constexpr UINT WM_PLAYER_GRAPH_EVENT = WM_USER + 13;
constexpr UINT WM_OVERLAY_RESIZED = WM_USER + 14;
constexpr UINT WM_TUNER_GRAPH_EVENT = WM_USER + 15;
