/*
 * Formats the record of what is on air for a tuned channel and checks its fields. Each test puts a
 * channel and its events into the global list, then calls the formatter with an explicit current
 * time, so the system clock plays no part. Event starts are GPS seconds while the current time is
 * Unix seconds, which is why kGpsUnixOffset is added back in the calls. The fixture pins the zone
 * to UTC and frees the list afterwards.
 */
#include "tables/store/now_playing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/gps_time.h"
#include "tests/tables/channel_fixture.h"

namespace {

class NowPlayingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _putenv_s("TZ", "UTC0");
    _tzset();
  }
  void TearDown() override {
    FreeChannelList();
    _putenv_s("TZ", "");
    _tzset();
  }
  static TuneRequest Request(ChannelKey key) {
    TuneRequest r{};
    r.key = key;
    return r;
  }
  // 2020-01-01 00:00:00 UTC in GPS seconds.
  static constexpr uint32_t kDay = 1577836800u - kGpsUnixOffset;
};

TEST_F(NowPlayingTest, ChannelNotInTheListGivesNumbersAndSignalOnly) {
  NowPlayingRecord r;
  FormatNowPlayingAt(r, Request(ChannelKey::Make(7, 1, 30)), 77, 0);
  EXPECT_EQ(r.physicalChannel, 30);
  EXPECT_EQ(r.major, 7);
  EXPECT_EQ(r.minor, 1);
  EXPECT_EQ(r.signalQuality, 77);
  EXPECT_STREQ(r.channelName, L"");
  EXPECT_STREQ(r.title, L"");
  EXPECT_STREQ(r.timeLine, L"");
  EXPECT_STREQ(r.description, L"");
}

TEST_F(NowPlayingTest, EventOnAirWithTimeLineAndExtendedText) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, 30), u"KQLN-HD", 0x8003);
  AddTestEvent(ch, kDay + 12 * 3600 + 300, 3600, u"Noon News", 0x21, "TV-PG");
  std::u16string longText(1500, u'x');
  // The text is found by a key built from source id and event id: 0x8003 << 16 | 0x21 << 2 | 2 is
  // 0x80030086. A different event id would leave the description empty.
  AddTestText(ch, 0x8003u << 16 | 0x21 << 2 | 2, longText);
  NowPlayingRecord r;
  FormatNowPlayingAt(r, Request(ch->record.Key()), 50, kDay + kGpsUnixOffset + 12 * 3600 + 300);
  EXPECT_STREQ(r.channelName, L"KQLN-HD");
  EXPECT_STREQ(r.title, L"Noon News");
  EXPECT_STREQ(r.timeLine, L"12:05 PM - 1:05 PM  TV-PG");
  // The 1500 characters are cut to 1023.
  EXPECT_EQ(std::wstring(r.description), std::wstring(1023, L'x'));
}

TEST_F(NowPlayingTest, OnAirBoundariesMidnightRoundingAndEmptyRating) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(0x1234, 0, 9), u"One", 5);
  // Starts at 23:59:40 the day before; shown as the next midnight.
  AddTestEvent(ch, kDay - 20, 325, u"Late", 1);
  NowPlayingRecord r;
  FormatNowPlayingAt(r, Request(ch->record.Key()), 0, kDay + kGpsUnixOffset - 20);  // start equals now: on air
  EXPECT_STREQ(r.title, L"Late");
  EXPECT_STREQ(r.timeLine, L"12:00 AM - 12:05 AM  ");
  EXPECT_EQ(r.major, 0x1234);
  EXPECT_EQ(r.minor, 0);
  EXPECT_STREQ(r.description, L"");
  // An event is on air from its start up to, but not including, its end: kDay - 20 + 325 is kDay +
  // 305. The channel name stays although no event is left.
  FormatNowPlayingAt(r, Request(ch->record.Key()), 0, kDay + kGpsUnixOffset + 305);  // end equals now: over
  EXPECT_STREQ(r.title, L"");
  EXPECT_STREQ(r.channelName, L"One");
}

}  // namespace
