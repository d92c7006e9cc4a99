// The position arithmetic of the player's seeks and the volume levels, as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/playback_position.h"
#include "app/volume_level.h"

namespace {

constexpr int64_t kSecond = 10000000;
// The limits of both integer widths appear as inputs, so the arithmetic has to survive sums and
// products that leave 64 bits.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max(), kIntMin = std::numeric_limits<int32_t>::min();

// The result is the earliest position plus span times numerator over denominator. From the lowest
// to the highest value the span is 2^64 - 1; half of it, truncated, is 2^63 - 1, and added to the
// lowest value that gives -1. Dividing first would lose the fraction: 10 / 3 * 1 happens to agree,
// but 10 / 3 * 3 does not.
TEST(FractionPosition, ProductFirstThenTruncatedTowardZero) {
  struct Case {
    int64_t earliest, latest;
    int32_t numerator, denominator;
    int64_t position;
  } cases[] = {
      {10 * kSecond, 30 * kSecond, 1, 2, 20 * kSecond},
      {0, 100 * kSecond, 0, 100, 0},  // the mode table's rewind
      {5, 5, 1, 3, 5},
      {0, 10, 1, 3, 3},    // 10 / 3 truncated
      {0, 10, -1, 3, -3},  // -10 / 3 toward zero
      {0, 10, 2, -3, -6},  // a negative denominator, toward zero
      {7, 17, 3, 3, 17},
      // Spans and numerators whose product does not fit 64 bits.
      {0, kMax, kIntMax, kIntMax, kMax},
      {kMin, kMax, 1, 2, -1},
      {kMin, kMax, kIntMax, kIntMax, kMax},
      {0, kMax, kIntMax, 1, kMax},  // saturates
      {0, kMax, kIntMin, 1, kMin},  // saturates
      {-kSecond, kSecond, kIntMin, kIntMin, kSecond},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FractionPosition(c.earliest, c.latest, c.numerator, c.denominator), c.position)
        << c.earliest << " " << c.latest << " " << c.numerator << "/" << c.denominator;
}

// The target is current plus delta, held between earliest and latest: 95 s plus 30 s becomes 100
// s. Where the range is reversed, the start takes precedence over the end.
TEST(SkipTarget, HeldToTheAvailableRange) {
  struct Case {
    int64_t current, delta, earliest, latest, target;
  } cases[] = {
      {50 * kSecond, 30 * kSecond, 0, 100 * kSecond, 80 * kSecond},
      {95 * kSecond, 30 * kSecond, 0, 100 * kSecond, 100 * kSecond},  // within 30 s of live: live
      {15 * kSecond, -10 * kSecond, 10 * kSecond, 100 * kSecond, 10 * kSecond},
      {50 * kSecond, -10 * kSecond, 10 * kSecond, 100 * kSecond, 40 * kSecond},
      {kMax - 1, kMax, 0, kMax, kMax},  // no overflow
      {kMin + 1, kMin, kMin, 0, kMin},
      {5, 0, 10, 2, 10},  // a range the wrong way round gives its start
  };
  for (const Case& c : cases)
    EXPECT_EQ(SkipTarget(c.current, c.delta, c.earliest, c.latest), c.target) << c.current << " " << c.delta;
}

// The unmuted values are 2000 * log10(level / 20) cut toward zero, so level 10 gives -602. Level 0
// has no logarithm and takes the floor of -10000, as negative levels do.
TEST(VolumeLevel, AttenuationOfEachLevel) {
  struct Case {
    int32_t level;
    bool muted;
    long value;
  } cases[] = {
      {20, false, 0},     {10, false, -602}, {5, false, -1204},   {1, false, -2602}, {0, false, -10000},
      {20, true, -10000}, {19, false, -44},  {-5, false, -10000}, {1000, false, 0},  {kIntMin, false, -10000},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeAttenuation(c.level, c.muted), c.value) << c.level << " " << c.muted;
}

// A stored level is brought into 0..20 before the step is applied: 25 with -1 gives 19, not 20,
// and -3 with +1 gives 1.
TEST(VolumeLevel, StepsAndClamps) {
  struct Case {
    int32_t level;
    uint32_t mute;
    int step;
    int32_t levelAfter;
    uint32_t muteAfter;
  } cases[] = {
      {10, 0, +1, 11, 0}, {10, 1, +1, 11, 0}, {20, 0, +1, 20, 0},      {10, 1, -1, 9, 0},      {0, 0, -1, 0, 0},
      {1, 0, -1, 0, 0},   {10, 0, 0, 10, 1},  {10, 1, 0, 10, 0},       {10, 7, 0, 10, 0},  // any set flag unmutes
      {25, 0, -1, 19, 0}, {-3, 0, +1, 1, 0},  {kIntMax, 0, +1, 20, 0}, {kIntMin, 0, -1, 0, 0}, {99, 0, 0, 20, 1},
  };
  for (const Case& c : cases) {
    // The function changes its arguments in place, so it works on copies and the row keeps its
    // inputs for the failure message.
    int32_t level = c.level;
    uint32_t mute = c.mute;
    StepVolumeLevel(&level, &mute, c.step);
    EXPECT_EQ(level, c.levelAfter) << c.level << " step " << c.step;
    EXPECT_EQ(mute, c.muteAfter) << c.level << " step " << c.step;
  }
}

}  // namespace
