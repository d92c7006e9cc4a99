// The main window's handlers of the two graph-event messages: every pending event of the current
// graph's player graph or tuner graph is taken, traced and reacted to.
#pragma once

#include <windows.h>

HRESULT HandleSourceGraphEvents();
HRESULT HandleSinkGraphEvents();

// The main window's commands that the events send.
constexpr WPARAM kCommandPlay = 40110;
constexpr WPARAM kCommandRateOne = 40115;
