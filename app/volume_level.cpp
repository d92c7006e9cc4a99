#include "app/volume_level.h"

#include <cmath>

int32_t ClampVolumeLevel(int32_t level) { return level < 0 ? 0 : level > kMaxVolumeLevel ? kMaxVolumeLevel : level; }

long VolumeAttenuation(int32_t level, bool muted) {
  level = ClampVolumeLevel(level);
  if (muted || level == 0) return kSilence;
  float value = 2000.0f * std::log10(float(level) / float(kMaxVolumeLevel));
  if (value < float(kSilence)) value = float(kSilence);
  return long(value);  // truncates toward zero
}

void StepVolumeLevel(int32_t* level, uint32_t* mute, int step) {
  if (step == 0) {
    *mute = *mute ? 0 : 1;
    *level = ClampVolumeLevel(*level);
    return;
  }
  // Clamped before the step too, so that a level stored out of range steps from its end.
  *level = ClampVolumeLevel(ClampVolumeLevel(*level) + (step < 0 ? -1 : 1));
  *mute = 0;
}
