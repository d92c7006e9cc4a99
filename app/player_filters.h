// The player chain's building blocks that work on any graph.
#pragma once

#include <windows.h>
#include <strmif.h>

// Loads the chosen video decoder into the upstream filter's graph and connects it. VFW_E_NOT_IN_GRAPH
// when the upstream filter is in no graph; the decoder stays in `out` when it cannot connect.
HRESULT ConnectVideoDecoder(IBaseFilter* upstream, IBaseFilter** out);
// The text renderer in the source's graph, connected from the source's channel info output:
// S_OK when it connected, S_FALSE when the source offers none (it stays unconnected), a
// failure when it could not be made.
HRESULT AddTextRendererForPin(IBaseFilter* source, IBaseFilter** out);
HRESULT AddTextRenderer(IGraphBuilder* graph, IBaseFilter* source, IBaseFilter** out);
// Removes and releases the text renderer of a filter slot; E_FAIL when the slot is empty.
HRESULT RemoveTextRenderer(IGraphBuilder* graph, IUnknown** slot);
