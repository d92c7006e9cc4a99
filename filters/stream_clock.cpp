#include "filters/stream_clock.h"

void StreamClock::Rebase(int64_t ticks, bool jump) {
  offset_ = (based_ ? latest_ + kGap : latest_) - ticks;
  // Only a jump can leave samples of the old time line in flight.
  rebasedAt_ = jump ? latest_ : INT64_MIN / 2;
  based_ = true;
  restart_ = false;
  stragglers_ = 0;
}

int64_t StreamClock::Map(int64_t time) {
  if (time < 0) return -1;
  int64_t ticks = time * 27 / 10;
  if (!based_ || restart_) Rebase(ticks, false);
  int64_t out = ticks + offset_;
  if (out > latest_ + kForwardJump || out < latest_ - kBackwardJump) {
    // Right after a jump, samples of the old time line may still arrive on the other streams.
    if (latest_ - rebasedAt_ < kSettle && ++stragglers_ < kStragglerLimit) return -1;
    Rebase(ticks, true);
    out = ticks + offset_;
  }
  if (out > latest_) latest_ = out;
  return out;
}

int64_t StreamClock::Scr() {
  int64_t scr = latest_ - kScrLead;
  if (scr > scr_) scr_ = scr;
  return scr_;
}
