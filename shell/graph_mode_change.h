#pragma once

#include <cstdint>

#include "common/hresult.h"

class CBDAFilterGraph;

// CBDAFilterGraph::SetMode on the UI thread, with the transition flag set around it so that
// the one-second poll leaves the graph alone meanwhile.
HRESULT SetModeInTransition(CBDAFilterGraph& graph, uint8_t tunerState, uint8_t playerState);
