// The graph the viewer is watching: the one at the tuner manager's current index, or null (before
// the graphs start and between the passes of a restart).
#pragma once

#include "app/bda_filter_graph.h"
#include "app/tuner_manager.h"

inline CBDAFilterGraph* CurrentGraph() {
  TunerManager* manager = g_tunerManager;
  if (!manager || manager->currentGraph >= manager->graphCount || manager->currentGraph >= kMaxTuners) return nullptr;
  return manager->graphs[manager->currentGraph];
}

inline HWND MainWindow() { return g_tunerManager ? reinterpret_cast<HWND>(g_tunerManager->mainWindow) : nullptr; }
