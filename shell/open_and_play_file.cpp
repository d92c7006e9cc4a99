// CBDAFilterGraph::OpenAndPlayFile: the viewer picks a recording and the graph plays it, or
// falls back to the time-shift buffer when it cannot.
#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/tuner_manager.h"
#include "shell/choose_video_file.h"
#include "shell/graph_mode_change.h"
#include "shell/shell_state.h"

HRESULT CBDAFilterGraph::OpenAndPlayFile() {
  uint8_t playTuner, fallbackTuner;
  switch (tunerState) {
    case 0:
    case 16:
    case 32:
      playTuner = 0;
      fallbackTuner = 32;
      break;
    case 48:  // recording: the recording goes on
      playTuner = fallbackTuner = 48;
      break;
    default:
      return E_FAIL;
  }
  wchar_t saved[MAX_PATH];
  lstrcpynW(saved, g_RecordingPath, MAX_PATH);
  const wchar_t* chosen = AskForVideoFile(g_Shell.mainWindow);
  if (!chosen) return E_FAIL;
  lstrcpynW(g_RecordingPath, chosen, MAX_PATH);
  // No mode change leads from the live tuner graph to a recording: it goes first.
  if (tunerState == 16) SetModeInTransition(*this, 0, 0);
  if (SUCCEEDED(SetModeInTransition(*this, playTuner, 3))) return S_OK;
  lstrcpynW(g_RecordingPath, saved, MAX_PATH);
  return SUCCEEDED(SetModeInTransition(*this, fallbackTuner, 2)) ? S_OK : E_FAIL;
}
