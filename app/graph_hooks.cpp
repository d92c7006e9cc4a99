#include "app/graph_hooks.h"

#include "app/device_enum.h"
#include "app/engine_hooks.h"
#include "app/settings_file.h"
#include "app/tuner_graphs.h"

void InstallGraphHooks() {
  SetPresentTunerSource(PresentTuners);
  SetDefaultRendererFunction(DefaultRendererType);
}
