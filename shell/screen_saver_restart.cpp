/*
 * Limits how often the caller acts; unsigned subtraction keeps the elapsed time right across a
 * wrap.
 */
#include "shell/screen_saver_restart.h"

bool ScreenSaverRestart::Due(uint32_t nowMs) {
  if (started_ && nowMs - lastMs_ < kIntervalMs) return false;
  started_ = true;
  lastMs_ = nowMs;
  return true;
}
