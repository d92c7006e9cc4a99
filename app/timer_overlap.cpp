// How recording timers overlap: the pairwise counts the conflict test sums, and the peak
// number of timers recording at once that decides whether a new timer fits the tuners.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/timer_table.h"

namespace {

constexpr uint32_t kWeek = uint32_t(kTimerWeek);
constexpr uint32_t kDay = uint32_t(kTimerDay);
constexpr uint32_t kHalfWeek = kWeek / 2;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Start of week n's copy of a time `base` in the first week, saturated.
int64_t InWeek(int64_t base, int64_t n) {
  int64_t offset;
  if (__builtin_mul_overflow(n, kTimerWeek, &offset)) return n < 0 ? INT64_MIN : INT64_MAX;
  return AddSeconds(base, offset);
}

using Span = std::pair<int64_t, int64_t>;

// The spans of `timer` that intersect [from, to), clipped to it.
void CollectSpans(const TimerRecord& timer, int64_t from, int64_t to, std::vector<Span>* spans) {
  if (timer.Duration <= 0) return;  // never records
  int64_t length = timer.Duration;
  if (timer.Mode == kTimerOnce) {
    int64_t s = timer.LocalStart, e = AddSeconds(s, length);
    if (s < to && from < e) spans->emplace_back(std::max(s, from), std::min(e, to));
    return;
  }
  if (timer.Mode != kTimerWeekly) return;
  // An occurrence of a week or more covers every moment; longer ones only cost time.
  length = std::min(length, kTimerWeek);
  int64_t timeOfDay = uint32_t(timer.LocalStart) % kDay;
  for (int k = 0; k < 7; ++k) {
    if (!(timer.WeekdayMask & (0x40 >> k))) continue;
    int64_t base = kTimerFirstSunday + timeOfDay + k * kTimerDay;
    int64_t last = FloorDiv(SubtractSeconds(to, base), kTimerWeek);
    for (int64_t n = FloorDiv(SubtractSeconds(SubtractSeconds(from, length), base), kTimerWeek); n <= last; ++n) {
      int64_t s = InWeek(base, n), e = AddSeconds(s, length);
      if (s < to && from < e) spans->emplace_back(std::max(s, from), std::min(e, to));
    }
  }
}

// The most spans covering one moment; spans that only touch do not overlap.
uint32_t PeakOf(const std::vector<Span>& spans) {
  std::vector<std::pair<int64_t, int>> edges;
  edges.reserve(spans.size() * 2);
  for (const Span& s : spans) {
    edges.emplace_back(s.first, 1);
    edges.emplace_back(s.second, -1);
  }
  std::sort(edges.begin(), edges.end());  // at equal times an end (-1) comes before a start
  int now = 0, peak = 0;
  for (const auto& e : edges) {
    now += e.second;
    peak = std::max(peak, now);
  }
  return uint32_t(peak);
}

uint32_t PeakDuring(const TimerTable* table, int64_t from, int64_t to) {
  std::vector<Span> spans;
  for (int32_t i = 0; i < table->count; ++i) CollectSpans(table->records[i], from, to, &spans);
  return PeakOf(spans);
}

}  // namespace

uint32_t CountWeeklyOverlap(int64_t weeklyStart, int32_t weeklyDuration, uint8_t weekdayMask, int64_t otherStart,
                            int32_t otherDuration) {
  uint32_t os = TimerWeekPosition(otherStart);
  uint32_t oe = (os + uint32_t(otherDuration)) % kWeek;
  uint32_t timeOfDay = uint32_t(weeklyStart) % kDay;
  uint32_t count = 0;
  for (uint32_t k = 0; k < 7; ++k) {
    if (!(weekdayMask & (0x40 >> k))) continue;
    uint32_t s = timeOfDay + k * kDay;
    uint32_t e = (s + uint32_t(weeklyDuration)) % kWeek;
    // Starts within the half week before the span's end and ends within the half week after
    // its start.
    uint32_t endAfter = (e - os + kWeek) % kWeek;
    if ((s - oe + kWeek) % kWeek >= kHalfWeek && endAfter >= 1 && endAfter < kHalfWeek) ++count;
  }
  return count;
}

uint32_t CountWeeklyWeeklyOverlap(int64_t firstStart, int32_t firstDuration, uint8_t firstMask, int64_t secondStart,
                                  int32_t secondDuration, uint8_t secondMask) {
  int64_t timeOfDay = uint32_t(secondStart) % kDay;
  uint32_t count = 0;
  for (int j = 0; j < 7; ++j) {
    if (!(secondMask & (0x40 >> j))) continue;
    count += CountWeeklyOverlap(firstStart, firstDuration, firstMask, kTimerFirstSunday + j * kTimerDay + timeOfDay,
                                secondDuration);
  }
  return count;
}

uint32_t CountTimerOverlap(const TimerRecord& a, const TimerRecord& b) {
  if (a.Identity == b.Identity) return 0;
  if (a.Mode == kTimerOnce && b.Mode == kTimerOnce)
    return a.LocalStart < AddSeconds(b.LocalStart, b.Duration) && b.LocalStart < AddSeconds(a.LocalStart, a.Duration)
               ? 1
               : 0;
  if (a.Mode == kTimerOnce && b.Mode == kTimerWeekly)
    return CountWeeklyOverlap(b.LocalStart, b.Duration, b.WeekdayMask, a.LocalStart, a.Duration);
  if (a.Mode == kTimerWeekly && b.Mode == kTimerOnce)
    return CountWeeklyOverlap(a.LocalStart, a.Duration, a.WeekdayMask, b.LocalStart, b.Duration);
  if (a.Mode == kTimerWeekly && b.Mode == kTimerWeekly)
    return CountWeeklyWeeklyOverlap(a.LocalStart, a.Duration, a.WeekdayMask, b.LocalStart, b.Duration, b.WeekdayMask);
  return 0;
}

uint32_t CountTimerConflicts(const TimerTable* table, uint32_t start, uint32_t end, uint8_t mode, uint8_t weekdayMask,
                             int64_t localStart, int32_t duration) {
  TimerRecord prospective;
  InitTimerRecord(&prospective);
  prospective.Start = start;
  prospective.End = end;
  prospective.Mode = mode;
  prospective.WeekdayMask = weekdayMask;
  prospective.LocalStart = localStart;
  prospective.Duration = duration;
  uint32_t count = 0;
  for (int32_t i = 0; i < table->count; ++i) count += CountTimerOverlap(prospective, table->records[i]);
  return count;
}

uint32_t CountPeakTimers(const TimerTable* table, uint8_t mode, uint8_t weekdayMask, int64_t localStart,
                         int32_t duration) {
  if (duration <= 0) return 0;
  duration = std::min(duration, kMaxTimerDuration);
  if (mode == kTimerOnce) return PeakDuring(table, localStart, AddSeconds(localStart, duration));
  if (mode != kTimerWeekly) return 0;

  // Weekly timers repeat the same way every week: one week shows them all. A once timer falls in
  // one particular week, so the occurrences it meets are checked in that week as well.
  uint32_t peak = 0;
  int64_t timeOfDay = uint32_t(localStart) % kDay;
  for (int k = 0; k < 7; ++k) {
    if (!(weekdayMask & (0x40 >> k))) continue;
    int64_t base = kTimerFirstSunday + timeOfDay + k * kTimerDay;
    peak = std::max(peak, PeakDuring(table, base, base + duration));
    for (int32_t i = 0; i < table->count; ++i) {
      const TimerRecord& once = table->records[i];
      if (once.Mode != kTimerOnce || once.Duration <= 0) continue;
      int64_t s = once.LocalStart, e = AddSeconds(s, once.Duration);
      // The weeks where this timer starts or ends, and one inside it: in every other week it
      // covers the whole occurrence and what else records there is checked from that timer.
      int64_t first = FloorDiv(SubtractSeconds(SubtractSeconds(s, duration), base), kTimerWeek);
      int64_t last = FloorDiv(SubtractSeconds(e, base), kTimerWeek);
      int64_t weeks[] = {first, first + 1, first + 2, first + (last - first) / 2, last - 2, last - 1, last};
      for (int64_t n : weeks) {
        if (n < first || n > last) continue;
        int64_t from = InWeek(base, n), to = AddSeconds(from, duration);
        if (from < e && s < to) peak = std::max(peak, PeakDuring(table, from, to));
      }
    }
  }
  return peak;
}
