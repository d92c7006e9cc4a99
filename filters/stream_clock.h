// StreamClock: the one clock a time-shift recording is written with. Sample times (100 ns) map
// onto a 27 MHz clock that never goes back: a time line that jumps (a channel change, a graph
// restart) is joined on to where the clock stands. SCR and PTS both come from it.
#pragma once

#include <cstdint>

class StreamClock {
 public:
  static constexpr int64_t kTicksPerSecond = 27000000;
  static constexpr int64_t kStart = kTicksPerSecond;            // where a new clock begins
  static constexpr int64_t kGap = kTicksPerSecond / 25;         // one frame between time lines
  static constexpr int64_t kForwardJump = 5 * kTicksPerSecond;  // farther ahead is a new time line
  static constexpr int64_t kBackwardJump = kTicksPerSecond;     // farther back too (B-frames are less)
  static constexpr int64_t kSettle = 2 * kTicksPerSecond;       // a new time line's first stretch
  static constexpr int64_t kScrLead = kTicksPerSecond / 2;      // packs run this far ahead of the data
  static constexpr int kStragglerLimit = 64;

  // The output time of a sample that starts at `time` (100 ns); -1 when it has none, or when it
  // belongs to a time line just left (a sample still in flight from before a jump).
  int64_t Map(int64_t time);
  // The next time starts a new time line (a restart of the graph).
  void Restart() { restart_ = true; }
  // The largest time written so far.
  int64_t Latest() const { return latest_; }
  // The pack clock: never back, a little behind the newest data.
  int64_t Scr();

 private:
  void Rebase(int64_t ticks, bool jump);

  int64_t offset_ = 0;
  int64_t latest_ = kStart;
  int64_t rebasedAt_ = INT64_MIN / 2;
  int64_t scr_ = 0;
  bool based_ = false;
  bool restart_ = false;
  int stragglers_ = 0;
};
