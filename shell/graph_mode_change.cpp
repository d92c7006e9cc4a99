/*
 * Raises a shared counter around SetMode, so that nested changes keep it nonzero until the
 * outermost one ends.
 */
#include "shell/graph_mode_change.h"

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"

HRESULT SetModeInTransition(CBDAFilterGraph& graph, uint8_t tunerState, uint8_t playerState) {
  InterlockedIncrement(&g_InTransition);
  const HRESULT hr = graph.SetMode(tunerState, playerState);
  InterlockedDecrement(&g_InTransition);
  return hr;
}
