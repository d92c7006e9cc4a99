// The options' volume and mute applied to a player's audio renderer, and the volume keys' step.
#pragma once

#include <windows.h>
#include <strmif.h>

struct TunerManager;
class CBDAFilterGraph;

// Sets the renderer's IBasicAudio volume from the options' level and mute flag. S_FALSE (and
// nothing done) without a renderer; otherwise the renderer's answer.
HRESULT ApplyVolume(const TunerManager& manager, IBaseFilter* audioRenderer);
// Volume one down (-1) or up (+1), or mute toggled (0), then applied to the graph's audio
// renderer (when there is a graph).
HRESULT StepVolume(TunerManager& manager, CBDAFilterGraph* graph, int step);
