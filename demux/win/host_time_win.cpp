/*
 * Supplies the Windows time sources behind CIHostTime through one shared object that holds no
 * data.
 */
#include "demux/win/host_time_win.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

class WinTime : public CIHostTime {
 public:
  int64_t Counter() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }
  int64_t Frequency() override {
    LARGE_INTEGER frequency;
    // The result is at least 1, so a caller may divide by it even if the query fails.
    return QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 ? frequency.QuadPart : 1;
  }
  // Both millisecond counters wrap to zero after about 49.7 days, so intervals need unsigned
  // subtraction.
  uint32_t TickCount() override { return GetTickCount(); }
  uint32_t MultimediaTime() override { return timeGetTime(); }
};

}  // namespace

CIHostTime* WindowsHostTime() {
  // Created on first use and kept until the process ends; callers must not delete it.
  static WinTime time;
  return &time;
}
