// Turns a wrapping time stamp (a 33-bit PTS, a PCR) into a monotonic count: small steps either
// way are taken, anything else is a jump that continues from the last value plus the last
// forward step.
#pragma once

#include <cstdint>

#include "demux/demux_stats.h"
#include "demux/host_time.h"

class CMonotonicClock {
 public:
  static constexpr uint32_t kGapMs = 800;

  // forwardWindow: the largest step forward taken; backwardWindow: the largest step back (0 or
  // negative).
  CMonotonicClock(int64_t forwardWindow, int64_t backwardWindow, CIHostTime* time, DemuxStats* stats);
  virtual ~CMonotonicClock() = default;

  // jump: the stamp was not within the windows; gap: a jump more than 800 ms after the last stamp.
  int64_t Advance(int64_t stamp, bool* jump, bool* gap);
  virtual void Reset();

 private:
  int64_t forwardWindow_;
  int64_t backwardWindow_;
  int64_t base_ = -1;
  int64_t last_ = -1;
  int64_t lastForward_ = 0;
  int64_t lastBackward_ = 0;
  int64_t resetStep_ = 0;
  int64_t lastTick_ = -1;
  CIHostTime* time_;
  DemuxStats* stats_;
};

// One elementary stream's clock, with the offset of its first presentation time.
class CStreamMonotonicClock : public CMonotonicClock {
 public:
  static constexpr int64_t kWindow = 63000;  // 700 ms at 90 kHz

  CStreamMonotonicClock(uint32_t id, CIHostTime* time, DemuxStats* stats, int64_t forwardWindow = kWindow,
                        int64_t backwardWindow = -kWindow)
      : CMonotonicClock(forwardWindow, backwardWindow, time, stats), id_(id) {}
  void Reset() override {
    CMonotonicClock::Reset();
    streamOffset = -1;
  }
  uint32_t Id() const { return id_; }

  int64_t streamOffset = -1;  // 100-ns units from the time base, -1 until the first conversion
  CStreamMonotonicClock* prev = nullptr;
  CStreamMonotonicClock* next = nullptr;

 private:
  uint32_t id_;
};
