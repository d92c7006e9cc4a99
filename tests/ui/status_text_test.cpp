// The status display's text for each player state, rate and position.
#include <gtest/gtest.h>

#include <string>

#include "ui/status_text.h"

namespace {

constexpr int64_t kSecond = 10'000'000;

std::wstring Text(const PlaybackStatus& s) {
  wchar_t out[128];
  FormatStatusText(s, out, 128);
  return out;
}

TEST(StatusText, StatesRatesAndTimes) {
  struct Case {
    PlaybackStatus status;
    const wchar_t* text;
  } cases[] = {
      // Time-shift buffer: the time behind live with a leading blank.
      {{2, 2, 1.0, true, 100 * kSecond, 0, 100 * kSecond + 30 * 60 * kSecond}, L"Play  0:30:00"},
      {{2, 2, -4.0, true, 0, 0, 3 * 3600 * kSecond + 61 * kSecond + 9'999'999}, L"RW 4X  3:01:01"},
      {{2, 2, 4.0, true, 5 * kSecond, 0, 5 * kSecond}, L"FF 4X  0:00:00"},
      {{2, 1, 1.0, true, 0, 0, 59 * kSecond}, L"Pause  0:00:59"},
      // A position read after the range moved on is not shown as negative.
      {{2, 2, 1.0, true, 10 * kSecond, 0, 9 * kSecond}, L"Play  0:00:00"},
      // Recording: position and length.
      {{3, 2, 1.0, true, 75 * kSecond, 15 * kSecond, 3615 * kSecond}, L"Play 0:01:00 / 1:00:00"},
      {{3, 0, 1.0, true, 15 * kSecond, 15 * kSecond, 15 * kSecond}, L"Stop 0:00:00 / 0:00:00"},
      // Live or no positions: no time.
      {{1, 2, 1.0, true, 1, 2, 3}, L"Play "},
      {{2, 2, 2.0, false, 0, 0, 0}, L"FF 2X "},
      {{3, 1, 1.0, false, 0, 0, 0}, L"Pause "},
      // An unknown filter state.
      {{2, 3, 1.0, true, 0, 0, 0}, L"not set"},
      {{0, -1, 0.0, false, 0, 0, 0}, L"not set"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.status), c.text);
}

TEST(StatusText, SmallBufferStaysTerminated) {
  wchar_t out[6];
  PlaybackStatus s = {3, 2, 1.0, true, 75 * kSecond, 15 * kSecond, 3615 * kSecond};
  FormatStatusText(s, out, 6);
  EXPECT_EQ(out[5], 0);
}

}  // namespace
