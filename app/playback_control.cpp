// Playback control of a graph's player: run, pause and stop it, seek within the time-shift
// buffer or recording, set its rate, report its state and positions, and react to its end.
#include "app/playback_control.h"

#include <control.h>
#include <wrl/client.h>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/filter_slots.h"
#include "app/playback_position.h"
#include "app/playback_seeking.h"
#include "app/tuner_manager.h"

using Microsoft::WRL::ComPtr;

namespace {

CBDAFilterGraph* CurrentGraph() {
  if (!g_tunerManager || g_tunerManager->currentGraph >= g_tunerManager->graphCount) return nullptr;
  return g_tunerManager->graphs[g_tunerManager->currentGraph];
}

HRESULT PlayerControl(CBDAFilterGraph& graph, ComPtr<IMediaControl>* control) {
  if (!graph.playerGraph) return E_FAIL;
  return graph.playerGraph->QueryInterface(IID_PPV_ARGS(control->ReleaseAndGetAddressOf()));
}

}  // namespace

HRESULT CBDAFilterGraph::RunPlayback() {
  switch (playerState) {
    case 0:
      playerRunState = 0;
      return S_OK;
    case 1:  // the live chain runs with the tuner graph
      playerRunState = 2;
      return S_OK;
    case 2:
    case 3: {
      ComPtr<IMediaControl> control;
      if (FAILED(PlayerControl(*this, &control))) return E_FAIL;
      endReached = 0;
      if (FAILED(control->Run())) {
        // What the failed run paused is stopped again: the player graph is released next.
        StopGraph(playerGraph);
        return E_FAIL;
      }
      playerRunState = 2;
      return S_OK;
    }
    default:
      return E_FAIL;
  }
}

HRESULT CBDAFilterGraph::PausePlayback() {
  ComPtr<IMediaControl> control;
  HRESULT hr = PlayerControl(*this, &control);
  if (FAILED(hr)) return hr;
  hr = control->Pause();
  playerRunState = 1;
  return hr;
}

HRESULT CBDAFilterGraph::StopPlayback() {
  switch (playerState) {
    case 0:
    case 1:
      playerRunState = 0;
      return S_OK;
    case 2:
    case 3:
      if (FAILED(StopGraph(playerGraph))) return E_FAIL;
      playerRunState = 0;
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT CBDAFilterGraph::SeekToFraction(int32_t numerator, int32_t denominator) {
  if (denominator == 0) return E_INVALIDARG;
  PlaybackSeeking seeking;
  HRESULT hr = seeking.Open(*this);
  if (FAILED(hr)) return hr;
  LONGLONG earliest = 0, latest = 0;
  if (FAILED(hr = seeking.GetAvailable(&earliest, &latest))) return hr;
  return seeking.SetPosition(FractionPosition(earliest, latest, numerator, denominator));
}

HRESULT CBDAFilterGraph::SkipBy(LONGLONG delta) {
  PlaybackSeeking seeking;
  HRESULT hr = seeking.Open(*this);
  if (FAILED(hr)) return hr;
  LONGLONG earliest = 0, latest = 0, current = 0;
  if (FAILED(hr = seeking.GetAvailable(&earliest, &latest)) || FAILED(hr = seeking.GetCurrentPosition(&current)))
    return hr;
  return seeking.SetPosition(SkipTarget(current, delta, earliest, latest));
}

HRESULT CBDAFilterGraph::SeekToLive() {
  PlaybackSeeking seeking;
  HRESULT hr = seeking.Open(*this);
  if (FAILED(hr)) return hr;
  LONGLONG earliest = 0, latest = 0;
  if (FAILED(hr = seeking.GetAvailable(&earliest, &latest))) return hr;
  return seeking.SetPosition(latest);
}

HRESULT CBDAFilterGraph::SetPlaybackRate(double rate) {
  PlaybackSeeking seeking;
  if (FAILED(seeking.Open(*this))) return E_FAIL;
  DWORD capabilities = 0;
  seeking.GetCapabilities(&capabilities);
  HRESULT hr = seeking.SetRate(rate);
  double now = 0;
  seeking.GetRate(&now);
  return hr;
}

HRESULT CBDAFilterGraph::GetPlaybackState(int* filterState, double* rate, bool* transitioning) {
  // Stopped at the normal rate unless the player says otherwise.
  OAFilterState state = State_Stopped;
  double playing = 1.0;
  bool changing = false;
  ComPtr<IMediaControl> control;
  if (SUCCEEDED(PlayerControl(*this, &control))) {
    changing = control->GetState(0, &state) == VFW_S_STATE_INTERMEDIATE;
    PlaybackSeeking seeking;
    if (SUCCEEDED(seeking.Open(*this))) seeking.GetRate(&playing);
  }
  if (filterState) *filterState = int(state);
  if (rate) *rate = playing;
  if (transitioning) *transitioning = changing;
  return S_OK;
}

HRESULT CBDAFilterGraph::OnPlaybackComplete() {
  // The live time-shift buffer has no end to stop at: it goes on growing.
  if (playerState == 2) return S_OK;
  PausePlayback();
  endReached = 1;
  if (g_EngineHooks.showStatusOsd) g_EngineHooks.showStatusOsd();
  return S_OK;
}

HRESULT GetPlaybackPositions(LONGLONG* current, LONGLONG* earliest, LONGLONG* latest) {
  if (!current || !earliest || !latest) return E_POINTER;
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph) return E_FAIL;
  // The "MPEG-2 Source" plays a recording that may still grow; the stream buffer source keeps
  // its own range.
  const bool ownSource = !graph->playerSourceIsStreamBuffer;
  if (ownSource && !graph->filterSlots[kSlotMpeg2Source]) return E_FAIL;
  PlaybackSeeking seeking;
  if (FAILED(seeking.Open(*graph))) return E_FAIL;
  HRESULT hr = seeking.GetCurrentPosition(current);
  if (FAILED(hr)) return hr;
  hr = seeking.GetAvailable(earliest, latest);
  if (SUCCEEDED(hr) && ownSource && *current > *latest) *current = *latest;
  return hr;
}
