// The program's own window messages to the main window and the scan dialogs (the graph threads'
// thread messages are beside CBDAFilterGraph, the displays' in ui/ui_messages.h).
#pragma once

#include <windows.h>

// The channel scan and edit dialogs post it to themselves; wParam 104.
constexpr UINT WM_SCAN_CHANNEL = WM_USER + 6;
// From a notification-area icon to the main window: wParam 100, lParam the mouse message.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 9;
// The graphs' event notifications and the overlay's size change, to the main window.
constexpr UINT WM_PLAYER_GRAPH_EVENT = WM_USER + 13;
constexpr UINT WM_OVERLAY_RESIZED = WM_USER + 14;
constexpr UINT WM_TUNER_GRAPH_EVENT = WM_USER + 15;
// From a graph thread to the main window: a channel change could not move the player over the
// time-shift buffer to live; wParam the HRESULT.
constexpr UINT WM_SEEK_TO_LIVE_FAILED = WM_USER + 16;
