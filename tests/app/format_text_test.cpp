/*
 * Checks text formatting into fixed buffers and the conversion of Unix and GPS seconds to local
 * time text. The time tests set the process-wide TZ variable, which TearDown empties again so that
 * later tests do not inherit a zone.
 */
#include "common/format_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(FormatText, CutsAndTerminates) {
  char small[6];
  // Six characters hold five and the terminator, and the result counts what was kept: "abcdefgh-7"
  // gives 5, not 10.
  EXPECT_EQ(FormatText(small, sizeof small, "%s-%d", "abcdefgh", 7), 5);
  EXPECT_STREQ(small, "abcde");
  wchar_t wide[6];
  EXPECT_EQ(FormatWide(wide, 6, L"%ls|%hs", L"wide", "narrow"), 5);
  EXPECT_STREQ(wide, L"wide|");
  wchar_t fits[32];
  EXPECT_EQ(FormatWide(fits, 32, L"%ls|%hs|%d", L"wide", "narrow", 42), 14);
  EXPECT_STREQ(fits, L"wide|narrow|42");
  EXPECT_EQ(FormatWide(fits, 0, L"x"), 0);
}

// The run-time library reads TZ in its own form ("UTC0", "EST5EDT").
class LocalTime : public ::testing::Test {
 protected:
  void Use(const char* zone) {
    _putenv_s("TZ", zone);
    _tzset();
  }
  void TearDown() override {
    _putenv_s("TZ", "");
    _tzset();
  }
};

TEST_F(LocalTime, GpsEpochAndDaylightSavingSuffix) {
  // Exactly enough for the longest text: 19 characters of date and time, 4 of " dst" and the
  // terminator.
  char text[24];
  Use("UTC0");
  FormatGpsTime(text, sizeof text, 0);
  EXPECT_STREQ(text, "1980-01-06 00:00:00");
  FormatLocalTime(text, sizeof text, 1577836800u);  // 2020-01-01 00:00:00 UTC
  EXPECT_STREQ(text, "2020-01-01 00:00:00");

  Use("EST5EDT");
  FormatLocalTime(text, sizeof text, 1594814400u);  // 2020-07-15 12:00:00 UTC
  EXPECT_STREQ(text, "2020-07-15 08:00:00 dst");
  FormatLocalTime(text, sizeof text, 1579089600u);  // 2020-01-15 12:00:00 UTC
  EXPECT_STREQ(text, "2020-01-15 07:00:00");
  FormatGpsTime(text, sizeof text, 0);
  EXPECT_STREQ(text, "1980-01-05 19:00:00");

  // Late GPS times pass 2^32 Unix seconds and still format.
  Use("UTC0");
  // The GPS epoch is Unix second 315964800, so the sum is 4610932095; no leap seconds are taken
  // off.
  FormatGpsTime(text, sizeof text, 0xFFFFFFFFu);
  EXPECT_STREQ(text, "2116-02-12 06:28:15");
}

}  // namespace
