// Playback control of a graph's player: run, pause, stop, seek, rate, state and positions. The
// operations themselves are CBDAFilterGraph members (playback_control.cpp); this header adds
// what the displays read from the current graph.
#pragma once

#include <windows.h>
#include <strmif.h>

// Current, earliest and latest position of the current graph's player (100-ns units). A current
// position beyond the latest one (a recording still growing) is reported as the latest.
HRESULT GetPlaybackPositions(LONGLONG* current, LONGLONG* earliest, LONGLONG* latest);
