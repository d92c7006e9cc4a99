// Learns the rate of the stream's clock references against the host counter: brackets of
// (tick, source time, host time) over a sliding history, the rate from the oldest to the newest.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "demux/demux_stats.h"
#include "demux/dyn_queue.h"
#include "demux/generic_map.h"
#include "demux/host_time.h"

struct CLOCK_SUBORDINATE_BRACKET {
  uint32_t tick = 0;   // GetTickCount at creation
  int64_t source = 0;  // 27 MHz
  int64_t host = 0;    // performance counter
  CLOCK_SUBORDINATE_BRACKET* poolPrev = nullptr;
  CLOCK_SUBORDINATE_BRACKET* poolNext = nullptr;
  NodePool<CLOCK_SUBORDINATE_BRACKET, 30>::Block* owner = nullptr;
};

class CTClockSubordinate {
 public:
  static constexpr double kSourceFrequency = 27000000.0;

  // minSlavable and maxSlavable in percent; the range always includes 100.
  CTClockSubordinate(CIHostTime* time, DemuxStats* stats, uint32_t minSamplingWindowMs, uint32_t historyMs,
                     uint32_t minSlavable, uint32_t maxSlavable);
  ~CTClockSubordinate();
  CTClockSubordinate(const CTClockSubordinate&) = delete;
  CTClockSubordinate& operator=(const CTClockSubordinate&) = delete;

  void AddSample(int64_t source);
  void Reset();
  // Source seconds per host second; read without the lock.
  double Rate() const { return rate_.load(std::memory_order_relaxed); }
  uint32_t Brackets();

 private:
  CLOCK_SUBORDINATE_BRACKET* NewBracket(uint32_t tick, int64_t source, int64_t host);
  double Slope(int64_t source0, int64_t host0, int64_t source1, int64_t host1) const;
  void Count(uint32_t offset) {
    if (stats_) stats_->Add(offset);
  }

  CTDynQueue<CLOCK_SUBORDINATE_BRACKET*> queue_;
  NodePool<CLOCK_SUBORDINATE_BRACKET, 30> pool_;
  CIHostTime* time_;
  int64_t hostFrequency_;
  std::atomic<double> rate_{1.0};
  uint32_t minSamplingWindowMs_;
  uint32_t historyMs_;
  double minSlavable_;
  double maxSlavable_;
  DemuxStats* stats_;
  std::mutex lock_;
  int64_t lastSource_ = -1;
  int64_t lastHost_ = -1;
};
