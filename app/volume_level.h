// The viewer's volume level (0 to 20) and mute flag as the audio renderer's attenuation.
#pragma once

#include <cstdint>

constexpr int32_t kMaxVolumeLevel = 20;
// The attenuation of silence, in 1/100 dB (IBasicAudio's lowest volume).
constexpr long kSilence = -10000;

// A stored level held to 0..20 (the settings file may carry any value).
int32_t ClampVolumeLevel(int32_t level);
// 2000 x log10(level / 20) in single precision, at least -10000, truncated toward zero; muted
// or level 0 is silence. The level is clamped first.
long VolumeAttenuation(int32_t level, bool muted);
// The level after a step: -1 one down, +1 one up (each unmutes), 0 the mute flag toggled.
void StepVolumeLevel(int32_t* level, uint32_t* mute, int step);
