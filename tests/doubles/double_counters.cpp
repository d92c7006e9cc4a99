#include "tests/doubles/double_counters.h"

DoubleCounters* SharedDoubleCounters() {
  // Made once and kept for the life of the process: readers may look at any time.
  static DoubleCounters* counters = [] {
    wchar_t name[64];
    DoubleCountersName(GetCurrentProcessId(), name);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DoubleCounters), name);
    if (!mapping) return static_cast<DoubleCounters*>(nullptr);
    return static_cast<DoubleCounters*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(DoubleCounters)));
  }();
  return counters;
}
