// The window messages a graph's event notification posts to the main window, which hands them
// to HandleSourceGraphEvents and HandleSinkGraphEvents.
#pragma once

#include <windows.h>

constexpr UINT WM_PLAYER_GRAPH_EVENT = WM_USER + 13;
constexpr UINT WM_TUNER_GRAPH_EVENT = WM_USER + 15;
