#pragma once
#include <windows.h>

#include <functional>

// Polls a condition until it holds or the time runs out; true when it held.
inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= timeoutMs) return condition();
    Sleep(2);
  }
}
