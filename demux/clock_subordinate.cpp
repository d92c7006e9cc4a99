/*
 * Pairs each stream clock value with the host counter and tick count, and keeps some of these as
 * brackets in a queue, oldest first. AddSample adds at most one bracket per sampling window, drops
 * those that have reached the history length, and publishes the slope from the oldest to the
 * newest as the rate if it lies in range. Queue and pool are used under the lock, while the rate
 * is atomic for readers that don't take it.
 */
#include "demux/clock_subordinate.h"

#include "demux/clock_stats.h"

CTClockSubordinate::CTClockSubordinate(CIHostTime* time, DemuxStats* stats, uint32_t minSamplingWindowMs,
                                       uint32_t historyMs, uint32_t minSlavable, uint32_t maxSlavable)
    : time_(time),
      hostFrequency_(time->Frequency() > 0 ? time->Frequency() : 1),
      minSamplingWindowMs_(minSamplingWindowMs),
      historyMs_(historyMs),
      minSlavable_((minSlavable < 100 ? minSlavable : 100) / 100.0),
      maxSlavable_((maxSlavable > 100 ? maxSlavable : 100) / 100.0),
      stats_(stats) {
  if (stats_) stats_->AddRef();
}

CTClockSubordinate::~CTClockSubordinate() {
  Reset();
  if (stats_) stats_->Release();
}

CLOCK_SUBORDINATE_BRACKET* CTClockSubordinate::NewBracket(uint32_t tick, int64_t source, int64_t host) {
  CLOCK_SUBORDINATE_BRACKET* bracket = pool_.Take();
  if (!bracket) return nullptr;
  bracket->tick = tick;
  bracket->source = source;
  bracket->host = host;
  return bracket;
}

// 27,027,000 source units over one host second give 1.001. A host counter that stood still or went
// back gives the neutral 1.0 instead of a division by zero or a negative rate.
double CTClockSubordinate::Slope(int64_t source0, int64_t host0, int64_t source1, int64_t host1) const {
  if (host1 <= host0) return 1.0;
  double hostSeconds = double(host1 - host0) / double(hostFrequency_);
  if (hostSeconds == 0) return 1.0;
  return (double(source1 - source0) / kSourceFrequency) / hostSeconds;
}

void CTClockSubordinate::AddSample(int64_t source) {
  std::lock_guard<std::mutex> guard(lock_);
  int64_t host = time_->Counter();
  uint32_t tick = time_->TickCount();
  if (queue_.Count() == 0) {
    CLOCK_SUBORDINATE_BRACKET* first = NewBracket(tick, source, host);
    if (!first) return;
    if (queue_.Push(first) != 0) {
      pool_.Give(first);
      return;
    }
  }
  lastSource_ = source;
  lastHost_ = host;
  CLOCK_SUBORDINATE_BRACKET* newest = queue_.At(queue_.Count() - 1);
  // Unsigned subtraction survives a wrap of the tick count: 0x10 - 0xFFFFFFF0 is 0x20, 32 ms.
  if (uint32_t(tick - newest->tick) < minSamplingWindowMs_) return;

  // The slope since the newest bracket is only watched, not used.
  double slope = Slope(newest->source, newest->host, lastSource_, lastHost_);
  Count(slope >= minSlavable_ && slope <= maxSlavable_ ? ClockStats::kSlopesInRange : ClockStats::kSlopesOutOfRange);

  // After a long gap this can empty the queue. The new bracket then stands alone, and the previous
  // rate holds until a second one joins it.
  while (queue_.Count() > 0 && uint32_t(tick - queue_.At(0)->tick) >= historyMs_) {
    CLOCK_SUBORDINATE_BRACKET* old = nullptr;
    queue_.Pop(&old);
    pool_.Give(old);
  }
  CLOCK_SUBORDINATE_BRACKET* bracket = queue_.Full() ? nullptr : NewBracket(tick, source, host);
  if (bracket && queue_.Push(bracket) != 0) {
    pool_.Give(bracket);
    bracket = nullptr;
  }
  if (queue_.Count() < 2) return;
  CLOCK_SUBORDINATE_BRACKET* oldest = queue_.At(0);
  newest = queue_.At(queue_.Count() - 1);
  if (newest->host <= oldest->host) return;
  double rate = Slope(oldest->source, oldest->host, newest->source, newest->host);
  // A rate outside the range is only counted; the last accepted one stays in force.
  if (rate >= minSlavable_ && rate <= maxSlavable_) {
    rate_.store(rate, std::memory_order_relaxed);
    if (stats_) stats_->Set(ClockStats::kRatePpm, uint64_t(rate * 1e6));
  } else {
    Count(ClockStats::kRatesRefused);
  }
}

void CTClockSubordinate::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  CLOCK_SUBORDINATE_BRACKET* bracket = nullptr;
  while (queue_.Pop(&bracket) == 0) pool_.Give(bracket);
  rate_.store(1.0, std::memory_order_relaxed);
  lastSource_ = -1;
  lastHost_ = -1;
}

uint32_t CTClockSubordinate::Brackets() {
  std::lock_guard<std::mutex> guard(lock_);
  return queue_.Count();
}
