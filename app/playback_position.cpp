/*
 * Computes seek targets in 128 bits and narrows them to 64 only at the end.
 */
#include "app/playback_position.h"

#include <limits>

namespace {

int64_t Saturate(__int128 value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  return value > kMax ? kMax : value < kMin ? kMin : int64_t(value);
}

}  // namespace

int64_t FractionPosition(int64_t earliest, int64_t latest, int32_t numerator, int32_t denominator) {
  // 128 bits hold the span (65 bits) times the numerator (32 bits) exactly.
  const __int128 span = __int128(latest) - earliest;
  // With 100 to 200 and 1/3, 100 * 1 / 3 gives 33 and the result is 133; dividing first would give
  // 100.
  return Saturate(earliest + span * numerator / denominator);
}

int64_t SkipTarget(int64_t current, int64_t delta, int64_t earliest, int64_t latest) {
  // Saturating keeps a huge delta from wrapping round to the wrong end of the range.
  int64_t target = Saturate(__int128(current) + delta);
  if (target > latest) target = latest;
  if (target < earliest) target = earliest;
  return target;
}
