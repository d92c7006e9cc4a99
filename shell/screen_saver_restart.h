// How often the one-second tick restarts the screen saver's idle time while pictures play.
// Restarting it goes through the display driver, which another thread (the video renderer's) may
// hold; the idle time is counted in minutes, so once every half minute keeps the screen saver off
// without touching the display every second. The system and the display are kept awake by the
// execution state every second in any case.
#pragma once

#include <cstdint>

class ScreenSaverRestart {
 public:
  static constexpr uint32_t kIntervalMs = 30'000;
  // True on the first call and then once `kIntervalMs` have passed since the last true answer;
  // `nowMs` is a millisecond tick count that may wrap.
  bool Due(uint32_t nowMs);

 private:
  bool started_ = false;
  uint32_t lastMs_ = 0;
};
