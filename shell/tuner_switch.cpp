/*
 * Moves viewing between tuner graphs by driving SetModeInTransition with player state 2.
 * TimeShiftTunerState picks the tuner state from the graph's present one, and both entry points
 * set view mode 1 after the graph has been asked to play.
 */
#include "shell/tuner_switch.h"

#include "app/bda_filter_graph.h"
#include "app/tuner_manager.h"
#include "shell/graph_mode_change.h"
#include "shell/shell_state.h"
#include "shell/view_mode.h"
#include "ui/status_osd.h"

namespace {

// The tuner state that time-shifted viewing continues from; false for states it cannot.
bool TimeShiftTunerState(uint8_t tunerState, uint8_t* state) {
  switch (tunerState) {
    case 0:
    case 16:
      *state = 32;
      return true;
    case 32:
    case 48:
      *state = tunerState;
      return true;
    default:
      return false;
  }
}

}  // namespace

int SwitchToNextTuner() {
  CloseStatusOsd();
  SetViewMode(1);
  TunerManager& m = *g_tunerManager;
  CBDAFilterGraph* graph = CurrentGraph();
  if (!graph || m.graphCount == 0) return 0;
  if (graph->playerState != 0) {
    // A graph in state 48 (recording) keeps its tuner state and gives up just its player; states
    // 0, 16 and 32 go to 0, 0.
    if (graph->tunerState == 48)
      SetModeInTransition(*graph, 48, 0);
    else if (graph->tunerState == 0 || graph->tunerState == 16 || graph->tunerState == 32)
      SetModeInTransition(*graph, 0, 0);
  }
  // Wraps round: with 3 graphs, graph 2 is followed by graph 0.
  m.currentGraph = (m.currentGraph + 1) % m.graphCount;
  graph = CurrentGraph();
  uint8_t state;
  if (graph && TimeShiftTunerState(graph->tunerState, &state)) SetModeInTransition(*graph, state, 2);
  SetViewMode(1);
  return 0;
}

HRESULT ResumeLiveView() {
  ShowWindow(g_Shell.mainWindow, SW_SHOW);
  CBDAFilterGraph* graph = CurrentGraph();
  uint8_t state;
  if (!graph || !TimeShiftTunerState(graph->tunerState, &state)) return E_FAIL;
  if (FAILED(SetModeInTransition(*graph, state, 2))) return E_FAIL;
  SetViewMode(1);
  return S_OK;
}
