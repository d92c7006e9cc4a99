/*
 * Derives the host time values from the steady clock in 100-ns units, so they never run backwards.
 */
#include "demux/host_time.h"

#include <chrono>

namespace {

class SteadyTime : public CIHostTime {
 public:
  int64_t Counter() override {
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int64_t Frequency() override { return 10000000; }
  // 10,000 counts make 1 ms; the cast keeps the low 32 bits, so the value wraps after about 49.7
  // days.
  uint32_t TickCount() override { return uint32_t(Counter() / 10000); }
  uint32_t MultimediaTime() override { return TickCount(); }
};

}  // namespace

CIHostTime* SteadyHostTime() {
  static SteadyTime time;
  return &time;
}
