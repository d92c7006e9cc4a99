// Direct channel entry and channel up/down over the channel list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/adjacent_channel.h"
#include "shell/channel_entry.h"
#include "tests/tables/channel_fixture.h"

namespace {

ChannelEntry Parse(const char* text) { return ParseChannelEntry(text, std::strlen(text)); }

TEST(ChannelEntry, ParsesOneToThreeNumbers) {
  struct Case {
    const char* typed;
    ChannelEntryKind kind;
    uint32_t a, b, c;
  };
  using enum ChannelEntryKind;
  const Case cases[] = {
      {"7", Major, 7, 0, 0},
      {"7.1", MajorMinor, 7, 1, 0},
      {"15.7.1", Physical, 15, 7, 1},
      {"065535", Major, 65535, 0, 0},
      {"255.65535.0", Physical, 255, 65535, 0},
      {"1.2.3.4", Nothing, 0, 0, 0},  // four numbers tune nothing
      {"65536", Nothing, 0, 0, 0},    // above 16 bits
      {"256.7.1", Nothing, 0, 0, 0},  // no physical channel above 255
      {"9999999999", Nothing, 0, 0, 0},
      {"", Nothing, 0, 0, 0},
      {".", Nothing, 0, 0, 0},
      {"7.", Nothing, 0, 0, 0},  // an empty number is no number
      {".7", Nothing, 0, 0, 0},
      {"7..1", Nothing, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const ChannelEntry e = Parse(c.typed);
    EXPECT_EQ(e.kind, c.kind) << c.typed;
    if (e.kind == c.kind && c.kind != Nothing) {
      EXPECT_EQ(e.numbers[0], c.a) << c.typed;
      EXPECT_EQ(e.numbers[1], c.b) << c.typed;
      EXPECT_EQ(e.numbers[2], c.c) << c.typed;
    }
  }
}

TEST(ChannelEntry, ReadsOnlyTheTypedCount) {
  // A full buffer has no terminator: what follows it must not be read.
  const char buffer[kMaxTypedDigits + 4] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4'};
  EXPECT_EQ(ParseChannelEntry(buffer, 3).kind, ChannelEntryKind::Major);
  EXPECT_EQ(ParseChannelEntry(buffer, 3).numbers[0], 123u);
  EXPECT_EQ(ParseChannelEntry(buffer, kMaxTypedDigits).kind, ChannelEntryKind::Nothing);  // 1234567890 > 65535
}

class ChannelListTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeChannelList(); }
  static TuneRequest Request(uint32_t major, uint16_t minor, uint8_t physical) {
    TuneRequest r{};
    r.key = ChannelKey::Make(major, minor, physical);
    return r;
  }
};

TEST_F(ChannelListTest, EntryLooksUpTheFirstListedChannel) {
  AddTestChannel(ChannelKey::Make(7, 1, 30), u"A", 1)->record.tune.channelMap = 2;
  AddTestChannel(ChannelKey::Make(7, 2, 31), u"B", 2)->record.enabled = 0;  // looked up all the same
  AddTestChannel(ChannelKey::Make(9, 1, 32), u"C", 3);
  TuneRequest r{};
  ASSERT_TRUE(ResolveChannelEntry(Parse("7"), 0, 1, &r));
  EXPECT_EQ(r.key, ChannelKey::Make(7, 1, 30));
  EXPECT_EQ(r.channelMap, 2);  // the stored request, not a built one
  ASSERT_TRUE(ResolveChannelEntry(Parse("7.2"), 0, 1, &r));
  EXPECT_EQ(r.key, ChannelKey::Make(7, 2, 31));
  EXPECT_FALSE(ResolveChannelEntry(Parse("8"), 0, 1, &r));
  EXPECT_FALSE(ResolveChannelEntry(Parse("9.2"), 0, 1, &r));
  EXPECT_FALSE(ResolveChannelEntry(Parse("1.2.3.4"), 0, 1, &r));
  // Physical entries need no listed channel and carry the configured map and modulation.
  ASSERT_TRUE(ResolveChannelEntry(Parse("15.7.1"), 3, 2, &r));
  EXPECT_EQ(r.key, ChannelKey::Make(7, 1, 15));
  EXPECT_EQ(r.channelMap, 3);
  EXPECT_EQ(r.modulation, 2);
}

TEST_F(ChannelListTest, UpAndDownStepThroughEnabledChannelsAndWrap) {
  AddTestChannel(ChannelKey::Make(2, 1, 20), u"A", 1);
  AddTestChannel(ChannelKey::Make(7, 1, 30), u"B", 2);
  AddTestChannel(ChannelKey::Make(9, 1, 35), u"C", 3)->record.enabled = 0;
  AddTestChannel(ChannelKey::Make(11, 1, 40), u"D", 4);
  struct Case {
    TuneRequest current;
    int direction;
    ChannelKey expected;
  };
  const Case cases[] = {
      {Request(7, 1, 30), 1, ChannelKey::Make(11, 1, 40)},   // skips the disabled one
      {Request(11, 1, 40), 1, ChannelKey::Make(2, 1, 20)},   // wraps to the lowest
      {Request(2, 1, 20), -1, ChannelKey::Make(11, 1, 40)},  // and to the highest
      {Request(8, 1, 33), 1, ChannelKey::Make(11, 1, 40)},   // not listed: the next one above it
      {Request(8, 1, 33), -1, ChannelKey::Make(7, 1, 30)},
      {Request(9, 1, 35), 1, ChannelKey::Make(11, 1, 40)},  // a disabled current channel
      {Request(7, 1, 30), 0, ChannelKey::Make(2, 1, 20)},   // any direction but 1 is down
  };
  for (const Case& c : cases) EXPECT_EQ(GetAdjacentChannel(c.current, c.direction).key, c.expected);
}

TEST_F(ChannelListTest, WithoutAnotherEnabledChannelTheCurrentOneComesBack) {
  AddTestChannel(ChannelKey::Make(9, 1, 35), u"C", 3)->record.enabled = 0;
  TuneRequest current = Request(5, 1, 22);
  current.channelMap = 4;
  const TuneRequest r = GetAdjacentChannel(current, 1);
  EXPECT_EQ(r.key, current.key);
  EXPECT_EQ(r.channelMap, 4);
  AddTestChannel(ChannelKey::Make(5, 1, 22), u"E", 5);
  EXPECT_EQ(GetAdjacentChannel(current, -1).key, current.key);
}

}  // namespace
