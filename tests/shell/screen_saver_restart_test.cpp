// The screen saver's restart while pictures play: at once, then once every half minute of
// one-second ticks (with several graphs, several calls a tick), across the tick count's wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/screen_saver_restart.h"

namespace {

std::vector<uint32_t> DueTicks(uint32_t start, int seconds, int graphs) {
  ScreenSaverRestart restart;
  std::vector<uint32_t> due;
  for (int s = 0; s < seconds; ++s)
    for (int g = 0; g < graphs; ++g)
      if (restart.Due(start + uint32_t(s) * 1000)) due.push_back(uint32_t(s));
  return due;
}

TEST(ScreenSaverRestart, OnceEveryHalfMinuteOfPlay) {
  const std::vector<uint32_t> expected = {0, 30, 60, 90};
  EXPECT_EQ(DueTicks(5000, 100, 1), expected);
  EXPECT_EQ(DueTicks(5000, 100, 3), expected);
  EXPECT_EQ(DueTicks(0xFFFFFFFFu - 45'000, 100, 2), expected);  // the tick count wraps meanwhile
}

}  // namespace
