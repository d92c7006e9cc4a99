// Installs the engine's graph steps that device enumeration, the tuner graph, the player chain
// and the video renderer provide: the present-tuner source of CreateTunerGraphs, the default
// renderer of SetDefaultOptions and the entries of g_EngineHooks they fill. Start-up calls it
// once before the tuner engines are created; tests may replace single entries afterwards.
#pragma once

void InstallGraphHooks();
