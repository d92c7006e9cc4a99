// Graph modes: the transition table carried out on a graph, and what each step does here.
#include <objbase.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/hresult_name.h"
#include "app/seek_to_live_failure.h"
#include "app/send_now_playing.h"
#include "app/timer_table.h"
#include "app/tuner_manager.h"

namespace {

// The steps this engine provides itself; the others come from the rest of the application.
EngineHooks OwnHooks() {
  EngineHooks hooks = {};
  hooks.sendNowPlaying = SendNowPlaying;
  return hooks;
}

}  // namespace

EngineHooks g_EngineHooks = OwnHooks();
volatile LONG g_InTransition = 0;
wchar_t g_RecordingPath[MAX_PATH] = {};

HRESULT CBDAFilterGraph::SetMode(uint8_t targetTuner, uint8_t targetPlayer) {
  // A tune on the graph thread must not use what this change builds or tears down.
  CriticalSectionGuard lock(tuneLock);
  // The lock is re-entrant: a change asked for from inside a step (a message dispatched by an
  // error box's loop) would build and release what the outer change still holds.
  if (inModeChange_) return VFW_E_WRONG_STATE;
  inModeChange_ = true;
  const HRESULT hr = RunModeTransition(tunerState, playerState, targetTuner, targetPlayer, *modeSteps_);
  inModeChange_ = false;
  return hr;
}

HRESULT CBDAFilterGraph::GoToBackground() {
  if (g_EngineHooks.closeStatusDisplay) g_EngineHooks.closeStatusDisplay();
  if (g_tunerManager && g_tunerManager->mainWindow)
    ShowWindow(reinterpret_cast<HWND>(g_tunerManager->mainWindow), SW_HIDE);
  if (g_EngineHooks.setViewMode) g_EngineHooks.setViewMode(0);
  if (playerState != 0) {
    InterlockedIncrement(&g_InTransition);
    SetMode(tunerState == 48 ? 48 : 0, 0);
    InterlockedDecrement(&g_InTransition);
  }
  return S_OK;
}

HRESULT CBDAFilterGraph::NewPlayerGraph() {
  // A player graph left from before goes first, so that it is never leaked.
  if (playerGraph) {
    playerGraph->Release();
    playerGraph = nullptr;
  }
  HRESULT hr =
      CoCreateInstance(CLSID_FilterGraph, nullptr, 0x17, IID_IGraphBuilder, reinterpret_cast<void**>(&playerGraph));
  if (FAILED(hr)) {
    playerGraph = nullptr;
    ShowErrorBox("Can not create player filter graph. Error: %s", GetHResultName(hr));
  }
  return hr;
}

namespace {

template <typename... Args, typename... Given>
HRESULT Call(HRESULT (*hook)(Args...), Given&&... args) {
  return hook ? hook(static_cast<Given&&>(args)...) : E_NOTIMPL;
}

}  // namespace

HRESULT CBDAFilterGraph::OwnSteps::RunStep(ModeStep step) {
  CBDAFilterGraph& g = graph_;
  const EngineHooks& h = g_EngineHooks;
  switch (step) {
    case ModeStep::BuildTuner16:
      return Call(h.buildTunerGraph, g, uint8_t(16));
    case ModeStep::BuildTuner32:
      return Call(h.buildTunerGraph, g, uint8_t(32));
    case ModeStep::DestroyTuner:
      return Call(h.destroyTunerGraph, g);
    case ModeStep::StopTuner:
      return StopGraph(g.tunerGraph);
    case ModeStep::Pids:
      return g.SetProgramPids();
    case ModeStep::NewPlayer:
      return g.NewPlayerGraph();
    case ModeStep::BuildPlayerLive:
      return Call(h.buildPlayerGraph, g, g.tunerGraph, 1, static_cast<const wchar_t*>(nullptr));
    case ModeStep::BuildPlayer2:
    case ModeStep::BuildPlayer3: {
      HRESULT hr = step == ModeStep::BuildPlayer2
                       ? Call(h.buildPlayerGraph, g, g.playerGraph, 2, static_cast<const wchar_t*>(g.bufferPath))
                       : Call(h.buildPlayerGraph, g, g.playerGraph, 3, static_cast<const wchar_t*>(g_RecordingPath));
      // A player graph that could not be built is not kept.
      if (FAILED(hr) && g.playerGraph) {
        g.playerGraph->Release();
        g.playerGraph = nullptr;
      }
      return hr;
    }
    case ModeStep::DestroyPlayer:
      return Call(h.destroyPlayerGraph, g);
    case ModeStep::StopPlayer:
      return Call(h.stopPlayback, g);
    case ModeStep::RunPlayer:
      return Call(h.runPlayback, g);
    case ModeStep::Rewind:
      return Call(h.seekToFraction, g, 0, 100);
    case ModeStep::SeekToLive: {
      // A build that failed left no player to move (and has shown its box).
      if (g.playerState != 2) return S_OK;
      // The seek itself is silent (a tune's is made on the graph thread): a player left at the
      // buffer's oldest file would look live to the viewer.
      const HRESULT hr = Call(h.seekToLive, g);
      if (FAILED(hr)) ShowSeekToLiveFailure(hr);
      return hr;
    }
    case ModeStep::Record:
      return Call(h.startRecording, g, static_cast<const wchar_t*>(g.recordingTitle));
    case ModeStep::StopRecord:
      return Call(h.stopRecording, g);
    case ModeStep::CheckLiveTuner:
      if (g.tunerState == 16 || g.tunerState == 48) return S_OK;
      ShowErrorBox("Incompatible tuner player combination");
      return E_FAIL;
  }
  return E_FAIL;
}

namespace {

// A timer that records on a graph is removed: the recording ends, under the graph lock and,
// like every mode change on the UI thread, with the transition flag set.
void StopTimerRecording(CBDAFilterGraph* graph, const TimerRecord&) {
  if (!graph) return;
  CriticalSectionGuard lock(graph->graphLock);
  uint8_t tuner, player;
  if (GetTimerStopMode(graph->tunerState, graph->playerState, &tuner, &player)) {
    InterlockedIncrement(&g_InTransition);
    graph->SetMode(tuner, player);
    InterlockedDecrement(&g_InTransition);
  }
  if (graph->recordingCount > 0) --graph->recordingCount;
  graph->recordedTimer = GUID_NULL;
}

struct InstallTimerStop {
  InstallTimerStop() { SetTimerRecordingStop(StopTimerRecording); }
} g_installTimerStop;

}  // namespace
