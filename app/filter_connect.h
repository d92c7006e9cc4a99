// Connecting two filters: the first unconnected output pin of the upstream filter to the first
// unconnected input pin of the downstream filter that takes it, directly (no filters added).
#pragma once

#include <windows.h>
#include <strmif.h>

// In the upstream filter's own graph, with a media type (or none). E_POINTER for a missing
// filter; E_FAIL when the upstream filter is in no graph or no pair connects.
HRESULT ConnectFiltersWithType(IBaseFilter* upstream, IBaseFilter* downstream, const AM_MEDIA_TYPE* type);
// The search both use, in the given graph.
HRESULT ConnectFiltersIn(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream,
                         const AM_MEDIA_TYPE* type);
