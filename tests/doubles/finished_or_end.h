// For a call a test runs on a thread of its own and expects to return. When it has not returned
// in time it waits for something that will not come, and what the test tears down next would
// wait for it in turn: the program would hang until ctest's time-out instead of failing. So the
// failure is reported and the program ends here.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline void FinishedOrEndTheProgram(HANDLE thread, DWORD timeoutMs, const std::string& what) {
  if (WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0) return;
  ADD_FAILURE() << what << ": not finished after " << timeoutMs << " ms; the program ends here";
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 1);
}

// Sets a gate event when the test leaves its scope, failed checks included: a thread held at the
// gate would otherwise keep the tear-down (and the program) waiting.
// `owns`: the gate is the test's own, closed then too.
class OpenAtExit {
 public:
  explicit OpenAtExit(HANDLE gate, bool owns = false) : gate_(gate), owns_(owns) {}
  ~OpenAtExit() {
    SetEvent(gate_);
    if (owns_) CloseHandle(gate_);
  }
  OpenAtExit(const OpenAtExit&) = delete;
  OpenAtExit& operator=(const OpenAtExit&) = delete;

 private:
  HANDLE gate_;
  bool owns_;
};
