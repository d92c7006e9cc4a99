/*
 * Routes the engine's graph work through function pointers: a mode step such as BuildTuner16 calls
 * g_EngineHooks.buildTunerGraph, which ends in a CBDAFilterGraph method. A step whose entry is
 * still null answers E_NOTIMPL.
 */
#include "app/graph_hooks.h"

#include "app/bda_filter_graph.h"
#include "app/device_enum.h"
#include "app/engine_hooks.h"
#include "app/playback_control_hooks.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"
#include "app/video_window.h"

void InstallGraphHooks() {
  SetPresentTunerSource(PresentTuners);
  SetDefaultRendererFunction(DefaultRendererType);
  // The lambda captures nothing, so it converts to a plain function pointer; the graph must come
  // in as an argument.
  g_EngineHooks.buildTunerGraph = [](CBDAFilterGraph& graph, uint8_t state) { return graph.BuildTunerGraph(state); };
  g_EngineHooks.destroyTunerGraph = [](CBDAFilterGraph& graph) { return graph.DestroyTunerGraph(); };
  g_EngineHooks.buildPlayerGraph = [](CBDAFilterGraph& graph, IGraphBuilder* into, int type, const wchar_t* path) {
    return graph.BuildPlayerGraph(into, type, path);
  };
  g_EngineHooks.destroyPlayerGraph = [](CBDAFilterGraph& graph) { return graph.DestroyPlayerGraph(); };
  g_EngineHooks.readVideoSize = [](CBDAFilterGraph& graph) { return graph.ReadVideoSize(); };
  g_EngineHooks.placeVideoWindow = PlaceVideoWindow;
  InstallPlaybackHooks();
}
