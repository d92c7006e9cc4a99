#include "shell/start_graphs.h"

#include <memory>

#include "app/bda_filter_graph.h"
#include "app/error_box.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"
#include "app/tuner_manager.h"
#include "common/format_text.h"
#include "resources/dialogs_ids.h"
#include "resources/shell_ids.h"
#include "shell/graph_mode_change.h"
#include "shell/shell_state.h"
#include "shell/shell_strings.h"
#include "shell/view_mode.h"
#include "ui/settings_dialog.h"

namespace {

INT_PTR RunSettingsDialog(HWND owner) {
  return DialogBoxParamW(g_Shell.instance, MAKEINTRESOURCEW(IDD_SETTINGS), owner, SettingsDlgProc, 0);
}

SettingsDialogFunction g_settingsDialog = RunSettingsDialog;

}  // namespace

void SetSettingsDialogFunction(SettingsDialogFunction function) {
  g_settingsDialog = function ? function : RunSettingsDialog;
}

INT_PTR ShowSettingsDialog(HWND owner) { return g_settingsDialog(owner); }

bool IsAnyTunerRecording(const TunerManager& m) {
  for (uint32_t i = 0; i < m.graphCount && i < kMaxTuners; ++i)
    if (m.graphs[i] && m.graphs[i]->tunerState == 48) return true;
  return false;
}

HRESULT StartGraphs(uint8_t tunerState, uint8_t playerState, bool showSettings) {
  TunerManager& m = *g_tunerManager;
  for (;; showSettings = true) {
    // Cancel ends the start; so does a dialog that could not be shown, which would only fail again.
    if (showSettings && ShowSettingsDialog(g_Shell.mainWindow) != IDOK) return E_FAIL;
    // The channel survives the rebuild.
    if (CBDAFilterGraph* graph = CurrentGraph()) m.options.LastChannel = graph->currentChannel;
    DestroyTunerGraphs(m);  // the current graph is gone until the first new one is chosen
    CreateTunerGraphs(m);
    if (m.graphCount == 0) {
      ShowStringBox(IDS_NO_TUNERS);
      continue;
    }
    if (!m.videoDecoder[0]) {
      ShowStringBox(IDS_NO_VIDEO_DECODER);
      continue;
    }
    if (!m.audioDecoder[0]) {
      ShowStringBox(IDS_NO_AUDIO_DECODER);
      continue;
    }
    m.currentGraph = 0;
    m.mainWindow = reinterpret_cast<HWND__*>(g_Shell.mainWindow);
    if (FAILED(SetModeInTransition(*m.graphs[0], tunerState, playerState))) {
      wchar_t text[kErrorBoxWideChars + 1];
      FormatWide(text, kErrorBoxWideChars + 1, ShellString(IDS_START_FAILED).c_str(), ShellString(IDS_TITLE).c_str());
      ShowErrorBoxW(L"%ls", text);
      continue;
    }
    return S_OK;
  }
}

HRESULT RestartGraphs() {
  CBDAFilterGraph* graph = CurrentGraph();
  // Without a graph (an earlier start was cancelled) the restart goes back to live viewing.
  const uint8_t tunerState = graph ? graph->tunerState : 16;
  const uint8_t playerState = graph ? graph->playerState : 1;
  SetViewMode(kViewLive);
  if (graph) {
    g_tunerManager->options.LastChannel = graph->currentChannel;
    // A teardown that fails is left to StartGraphs, which destroys every graph anyway.
    if (FAILED(SetModeInTransition(*graph, 0, 0))) Trace("teardown before restart failed");
  }
  return FAILED(StartGraphs(tunerState, playerState, false)) ? E_FAIL : S_OK;
}

HRESULT ReloadSettings() {
  TunerManager& m = *g_tunerManager;
  if (IsAnyTunerRecording(m)) {
    ShowStringBox(IDS_RECORDING_IN_PROGRESS);
    return E_FAIL;
  }
  // Nothing is thrown away unless the whole file reads clean in its place: a missing, held or
  // damaged file leaves the graphs, channels, timers and options as they are.
  const std::unique_ptr<LoadedSettings> loaded = ReadSettingsAside();
  if (!loaded) return E_FAIL;

  CBDAFilterGraph* graph = CurrentGraph();
  const uint8_t tunerState = graph ? graph->tunerState : 16;
  const uint8_t playerState = graph ? graph->playerState : 1;
  SetViewMode(kViewLive);
  // The graphs stop before their options and channels change under them.
  if (graph && FAILED(SetModeInTransition(*graph, 0, 0))) Trace("teardown before reload failed");
  DestroyTunerGraphs(m);
  ApplyLoadedSettings(*loaded);
  return FAILED(StartGraphs(tunerState, playerState, false)) ? E_FAIL : S_OK;
}
