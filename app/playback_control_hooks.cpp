/*
 * Connects the global hook table to the playback and recording members of the graph passed in, so
 * that callers need only the table. Installing replaces the entries assigned here and leaves the
 * rest of the table alone.
 */
#include "app/playback_control_hooks.h"

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/playback_control.h"
#include "app/tuner_manager.h"
#include "app/volume.h"

void InstallPlaybackHooks() {
  EngineHooks& h = g_EngineHooks;
  h.stopPlayback = [](CBDAFilterGraph& graph) { return graph.StopPlayback(); };
  h.runPlayback = [](CBDAFilterGraph& graph) { return graph.RunPlayback(); };
  h.pausePlayback = [](CBDAFilterGraph& graph) { return graph.PausePlayback(); };
  h.setPlaybackRate = [](CBDAFilterGraph& graph, double rate) { return graph.SetPlaybackRate(rate); };
  h.seekToFraction = [](CBDAFilterGraph& graph, int numerator, int denominator) {
    return graph.SeekToFraction(numerator, denominator);
  };
  h.seekToLive = [](CBDAFilterGraph& graph) { return graph.SeekToLive(); };
  h.startRecording = [](CBDAFilterGraph& graph, const wchar_t* title) { return graph.StartRecording(title); };
  h.stopRecording = [](CBDAFilterGraph& graph) { return graph.StopRecording(); };
  h.onPlaybackComplete = [](CBDAFilterGraph& graph) { return graph.OnPlaybackComplete(); };
  h.getPlaybackState = [](CBDAFilterGraph& graph, int* state, double* rate, bool* transitioning) {
    return graph.GetPlaybackState(state, rate, transitioning);
  };
  // This hook takes no graph: the function picks the tuner manager's current one at each call.
  h.getPlaybackPositions = GetPlaybackPositions;
  // The manager is looked up when the hook runs, so the hook may be installed before one exists;
  // until then it answers E_UNEXPECTED.
  h.applyVolume = [](IBaseFilter* audioRenderer) {
    return g_tunerManager ? ApplyVolume(*g_tunerManager, audioRenderer) : E_UNEXPECTED;
  };
}
