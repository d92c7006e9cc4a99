#include "shell/shell_state.h"

#include "app/tuner_manager.h"

ShellState g_Shell = {};
int g_AspectMode = 0;

CBDAFilterGraph* CurrentGraph() {
  const TunerManager* m = g_tunerManager;
  if (!m || m->currentGraph >= m->graphCount || m->currentGraph >= kMaxTuners) return nullptr;
  return m->graphs[m->currentGraph];
}
