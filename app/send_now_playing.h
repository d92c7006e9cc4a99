// The engine's hook that hands a graph's now-playing record to its text source.
#pragma once

#include <windows.h>

class CBDAFilterGraph;

// Passes the graph's record to the text source in its filter slot; S_FALSE when the graph has
// none, the query's failure when the filter is not a text source.
HRESULT SendNowPlaying(CBDAFilterGraph& graph);
