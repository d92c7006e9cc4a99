// The host time sources of the push clock and the controller: the performance counter and its
// frequency, the tick count (GetTickCount) and the multimedia time (timeGetTime). Injected, so
// tests control time.
#pragma once

#include <cstdint>

class CIHostTime {
 public:
  virtual ~CIHostTime() = default;
  virtual int64_t Counter() = 0;
  virtual int64_t Frequency() = 0;  // counts per second, 1 when unknown
  virtual uint32_t TickCount() = 0;
  virtual uint32_t MultimediaTime() = 0;
};

// Over the platform-free steady clock (100-ns counter).
CIHostTime* SteadyHostTime();
