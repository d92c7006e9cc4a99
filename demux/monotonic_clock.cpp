#include "demux/monotonic_clock.h"

#include "demux/clock_stats.h"

CMonotonicClock::CMonotonicClock(int64_t forwardWindow, int64_t backwardWindow, CIHostTime* time, DemuxStats* stats)
    : forwardWindow_(forwardWindow), backwardWindow_(backwardWindow), time_(time), stats_(stats) {}

void CMonotonicClock::Reset() {
  base_ = -1;
  last_ = -1;
  lastTick_ = -1;
  lastForward_ = resetStep_;
  lastBackward_ = resetStep_;
}

int64_t CMonotonicClock::Advance(int64_t stamp, bool* jump, bool* gap) {
  *jump = false;
  *gap = false;
  int64_t v = stamp & INT64_MAX;
  uint32_t now = time_->TickCount();
  int64_t result;
  if (base_ == -1) {
    last_ = lastForward_;
    base_ = v - last_;
    result = last_;
  } else {
    int64_t m = v - base_;
    int64_t d = m - last_;
    bool accepted = (backwardWindow_ < d && d < 0) || (0 <= d && d <= forwardWindow_);
    if (accepted) {
      // A value before the base (an open GOP's leading pictures) keeps the base: re-basing
      // would move every later time of this stream against the others. The caller clamps at 0.
      if (d >= 0)
        lastForward_ = d;
      else
        lastBackward_ = d;
      last_ = m;
      result = m;
    } else {
      base_ = v - lastForward_ - last_;
      last_ = last_ + lastForward_;
      result = last_;
      *jump = true;
      *gap = lastTick_ != -1 && uint32_t(now - uint32_t(lastTick_)) > kGapMs;
      if (stats_) stats_->Add(ClockStats::kJumps);
    }
  }
  lastTick_ = now;
  return result;
}
