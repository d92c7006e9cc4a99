/*
 * Checks the DVB side of the guide from small pieces up to whole sections: times, modulation
 * names, character-table selection, then EIT validation and storage. Section tests build their
 * bytes with DvbEit and ShortEvent, then hand them to ValidateDvbEit or send them through
 * DvbEitTest::Parse, which calls ParseDvbEit with TestDecoder supplying the titles. Results are
 * read back from the global ChannelList, so the channels must be loaded before a section is
 * parsed, and the fixture frees the list after each of its tests. TestDecoder also leaves the size
 * of its last input in lastTextCount for the name-length test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "tables/store/channel_list.h"
#include "tables/text/dvb_character_table.h"
#include "tables/sections/dvb_eit.h"
#include "tables/sections/dvb_time.h"
#include "tables/names/modulation_name.h"
#include "tests/tables/dvb_eit_builder.h"

namespace {

TEST(DvbTime, StartsDurationsAndRounding) {
  const struct {
    uint16_t mjd;
    uint32_t bcd;
    uint32_t unix;
    // Rounding is done on Unix seconds and the offset is subtracted afterwards. The 1970 row lies
    // before the GPS origin, so its key wraps modulo 2^32.
    uint32_t key;  // rounded to the minute, GPS seconds
  } cases[] = {
      {58849, 0x000000, 1577836800u, 1261872000u},                  // 2020-01-01 00:00:00
      {58849, 0x123429, 1577836800u + 45269, 1261872000u + 45240},  // 12:34:29 rounds down
      {58849, 0x123430, 1577836800u + 45270, 1261872000u + 45300},  // 12:34:30 rounds up
      {58849, 0x235959, 1577836800u + 86399, 1261872000u + 86400},  // into the next day
      {40587, 0x000000, 0u, 0u - kGpsUnixOffset},                   // the Unix epoch
  };
  for (const auto& c : cases) {
    // Laid out like the head of an EIT event entry: two event_id bytes, the date as a big-endian
    // day count, then hours, minutes and seconds as BCD. Day 58849 is 18262 days after 40587, and
    // 18262 * 86400 = 1577836800.
    uint8_t event[7] = {
        0, 0, uint8_t(c.mjd >> 8), uint8_t(c.mjd), uint8_t(c.bcd >> 16), uint8_t(c.bcd >> 8), uint8_t(c.bcd)};
    EXPECT_EQ(DvbTimeToSeconds(event), c.unix) << c.mjd << " " << std::hex << c.bcd;
    EXPECT_EQ(RoundStartToMinute(DvbTimeToSeconds(event)) - kGpsUnixOffset, c.key) << std::hex << c.bcd;
  }
  EXPECT_EQ(BcdTimeToSeconds(0x013000), 5400u);
  EXPECT_EQ(BcdTimeToSeconds(0x000059), 59u);
  // Durations share this conversion, so the hours are not limited to 23: 99:59:59 gives 359999
  // seconds.
  EXPECT_EQ(BcdTimeToSeconds(0x995959), 99u * 3600 + 59 * 60 + 59);
}

TEST(DvbNames, Modulation) {
  // The values are bit masks, and the rows fix which bit wins. 3 holds the bits of both 1 and 2
  // but reads as VSB, and an auto bit overrides a specific scheme: 16 | 2 is QAM:Auto, not 64-QAM.
  const struct {
    uint32_t value;
    const char* name;
  } cases[] = {{1, "VSB:8-VSB"},   {3, "VSB:8-VSB"},     {9, "VSB:Auto"},       {2, "QAM:64-QAM"},
               {4, "QAM:256-QAM"}, {20, "QAM:Auto"},     {16 | 2, "QAM:Auto"},  {256 | 32, "COFDM:AUTO"},
               {32, "COFDM:QPSK"}, {64, "COFDM:16-QAM"}, {128, "COFDM:64-QAM"}, {0, "Unknown"},
               {512, "Unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(GetModulationName(c.value), c.name) << c.value;
}

TEST(DvbText, CharacterTableSelection) {
  const struct {
    std::vector<uint8_t> text;
    bool valid;
    uint32_t codePage;
    // Counts the selector bytes to drop before decoding. A byte that selects no table keeps skip
    // at 0 and falls back to 20269, as with 0x08 or 0x10 0x00 0x10; a 0x10 selector cut short is
    // invalid instead.
    size_t skip;
  } cases[] = {
      {{0x01, 'a'}, true, 28595, 1},
      {{0x05, 'a'}, true, 28599, 1},
      {{0x06, 'a'}, true, 28600, 1},
      {{0x09, 'a'}, true, 28603, 1},
      {{0x0B, 'a'}, true, 28605, 1},
      {{0x10, 0x00, 0x02, 'a'}, true, 28592, 3},
      {{0x10, 0x00, 0x0F, 'a'}, true, 28605, 3},
      {{0x10, 0x00, 0x10, 'a'}, true, 20269, 0},
      {{0x10, 0x01, 0x02}, true, 20269, 0},
      {{0x10, 0x00}, false, 0, 0},
      {{0x11, 0x00, 'a'}, true, 0, 1},
      {{0x12, 'a'}, true, 949, 1},
      {{0x13, 'a'}, true, 936, 1},
      {{0x14, 'a'}, true, 950, 1},
      {{0x15, 'a'}, true, 65001, 1},
      {{'A', 'b'}, true, 20269, 0},
      {{0x08, 'a'}, true, 20269, 0},
      {{0x1F, 'a'}, true, 20269, 0},
      {{}, false, 0, 0},
  };
  for (const auto& c : cases) {
    DvbCharacterTable t = SelectDvbCharacterTable(c.text.data(), c.text.size());
    EXPECT_EQ(t.valid, c.valid) << int(c.text.empty() ? -1 : c.text[0]);
    // The other fields are compared only for a valid selection, which also keeps text[0] below
    // from being read on the empty row.
    if (!c.valid) continue;
    EXPECT_EQ(t.codePage, c.codePage) << int(c.text[0]);
    EXPECT_EQ(t.skip, c.skip) << int(c.text[0]);
  }
}

const DvbEventSpec kNews{0x0101, 58849, 0x180000, 0x003000, ShortEvent("News")};

TEST(DvbEit, Validation) {
  std::vector<uint8_t> good = DvbEit(0x4E, 7, 1, {kNews, {0x0102, 58849, 0x183000, 0x010000, {}}});
  EXPECT_TRUE(ValidateDvbEit(good.data(), good.size()));
  std::vector<uint8_t> empty = DvbEit(0x50, 7, 1, {});
  // The smallest section: 14 header bytes and 4 CRC bytes, so section_length is 15.
  EXPECT_EQ(empty.size(), 18u);
  EXPECT_TRUE(ValidateDvbEit(empty.data(), empty.size()));

  // Rewrites the 12-bit section_length and resizes the buffer to match, so a row fails for its
  // content and not for a size mismatch. With section_length 14 the total is 17, and 17 - 14 - 4
  // leaves an event area of -1 bytes.
  auto withLength = [](std::vector<uint8_t> s, size_t sectionLength) {
    s[1] = uint8_t((s[1] & 0xF0) | sectionLength >> 8);
    s[2] = uint8_t(sectionLength);
    s.resize(sectionLength + 3);
    return s;
  };
  std::vector<uint8_t> next = DvbEit(0x4E, 7, 1, {kNews}, false);
  std::vector<uint8_t> oneByteBeforeCrc = DvbEit(0x4E, 7, 1, {kNews});
  // The stray byte goes before the CRC and is then counted in section_length, so the sizes agree
  // and only the walk over the events can notice it.
  oneByteBeforeCrc.insert(oneByteBeforeCrc.end() - 4, 0xFF);
  oneByteBeforeCrc = withLength(oneByteBeforeCrc, oneByteBeforeCrc.size() - 3);
  std::vector<uint8_t> loopPastCrc = good;
  // The first event entry starts at offset 14 and the low byte of its loop length is at 11 within
  // it. The longer loop leaves 11 bytes before the CRC for the second event, whose fixed part
  // needs 12.
  loopPastCrc[14 + 11] += 1;  // first event's descriptors_loop_length one too long

  const struct {
    const char* what;
    std::vector<uint8_t> section;
    size_t length;
  } bad[] = {
      {"not current", next, next.size()},
      {"one byte left before the CRC", oneByteBeforeCrc, oneByteBeforeCrc.size()},
      {"loop running past the CRC", loopPastCrc, loopPastCrc.size()},
      {"length is not section_length + 3", good, good.size() - 1},
      {"section_length 11: negative event area", withLength(empty, 11), 14},
      {"section_length 14", withLength(empty, 14), 17},
      {"too short to hold section_length", good, 2},
  };
  // The length is passed apart from the vector so that a row can claim fewer bytes than the buffer
  // holds.
  for (const auto& c : bad) EXPECT_FALSE(ValidateDvbEit(c.section.data(), c.length)) << c.what;
}

// The host build has no platform code pages: titles go through this stand-in, which copies the
// bytes after a 0x15 selector as Latin-1 and remembers how many bytes it was given.
size_t lastTextCount = 0;
// The loop keeps one slot free for the terminator, and the returned count includes it. Capacity
// must be at least 1, because the terminator is written even for empty text.
size_t TestDecoder(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
  lastTextCount = count;
  size_t skip = count && text[0] == 0x15 ? 1 : 0;
  size_t n = 0;
  for (size_t i = skip; i < count && n + 1 < capacity; ++i) dest[n++] = text[i];
  dest[n] = 0;
  return n + 1;
}

class DvbEitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddChannel(ChannelKey::Make(0x0007, 0, 30), 7);       // service 7 on physical 30
    AddChannel(ChannelKey::Make(0x0107, 0, 30), 7);       // a second channel of it
    AddChannel(ChannelKey::Make(0x0008, 0, 30), 8);       // another service
    AddChannel(ChannelKey::Make(0x0007, 0, 31), 7);       // same service, other physical
    // 0x8001 is 32769, which as a signed 16-bit number is 32769 - 65536 = -32767.
    AddChannel(ChannelKey::Make(0x8001, 0, 30), -32767);  // program 0x8001, compared signed
  }
  // ChannelList outlives the fixture object, so channels left here would show up in the next test.
  void TearDown() override { FreeChannelList(); }

  // Loads through the raw-bytes entry point, with the fields not set here left zero. A failed
  // ASSERT returns from this helper only, not from the test that called it.
  static void AddChannel(ChannelKey key, int16_t program) {
    ChannelRecord record{};
    record.tune.key = key;
    record.programNumber = program;
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    ASSERT_EQ(LoadChannelRecord(bytes, sizeof bytes), ChannelLoad::Added);
  }

  // Returns pointers into the stored lists, in list order. They are not owned and must not be used
  // after FreeChannelList.
  static std::vector<const EventRecord*> Events(ChannelKey key) {
    std::vector<const EventRecord*> out;
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* c = channels.TakeNext()) {
      if (!(c->record.tune.key == key)) continue;
      SortedList<EventRecord>::Walk events(c->events);
      while (EventRecord* e = events.TakeNext()) out.push_back(e);
    }
    return out;
  }

  // The records' stamps: antenna map.
  static void Parse(const std::vector<uint8_t>& s, uint8_t physical = 30, uint16_t pid = 0x12) {
    ParseDvbEit(s.data(), s.size(), MultiplexId{physical, 0}, pid, TestDecoder);
  }
};

TEST_F(DvbEitTest, EventsGoToEveryChannelOfTheServiceOnThePhysicalChannel) {
  std::vector<uint8_t> rating{0x87, 0x06, 0xC1, 0x01, 0x01, 0x07, 0xF3, 0x00};
  // The literal is split because F is a hex digit: written together, the escape would take it in.
  DvbEventSpec twoTitles{0x0202, 58849, 0x190000, 0x013000,
                         ShortEvent("\x15"
                                    "First")};
  for (uint8_t b : ShortEvent("\x15"
                              "Second"))
    twoTitles.descriptors.push_back(b);
  for (uint8_t b : rating) twoTitles.descriptors.push_back(b);
  Parse(DvbEit(0x4E, 7, 9, {kNews, twoTitles, {0x0303, 58849, 0x203000, 0x000500, rating}}));

  for (ChannelKey key : {ChannelKey::Make(0x0007, 0, 30), ChannelKey::Make(0x0107, 0, 30)}) {
    std::vector<const EventRecord*> events = Events(key);
    ASSERT_EQ(events.size(), 3u);
    const EventRecord& news = *events[0];
    // The key is the start rounded to the minute. 18:00:00 is already whole, so key and start are
    // equal here.
    EXPECT_EQ(news.link.key, int64_t(1261872000u + 18 * 3600));
    EXPECT_EQ(news.start, 1261872000u + 18 * 3600);
    EXPECT_EQ(news.duration, 1800u);
    EXPECT_EQ(news.eventId, 0x0101);
    EXPECT_EQ(news.sourceId, 0);
    EXPECT_EQ(news.version, 9);
    EXPECT_EQ(news.eitPid, 0x12);
    EXPECT_EQ(news.reserved, -1);
    EXPECT_EQ(std::u16string(news.title), u"News");
    EXPECT_STREQ(news.rating, "");
    EXPECT_EQ(std::u16string(events[1]->title), u"Second");  // the last short_event_descriptor wins
    EXPECT_EQ(events[1]->duration, 5400u);
    EXPECT_STREQ(events[1]->rating, "PG");
    EXPECT_EQ(std::u16string(events[2]->title), u"");  // no short_event_descriptor
  }
  // Service and physical channel must both match: 8 on 30 and 7 on 31 each miss one of them.
  EXPECT_TRUE(Events(ChannelKey::Make(0x0008, 0, 30)).empty());
  EXPECT_TRUE(Events(ChannelKey::Make(0x0007, 0, 31)).empty());

  // A service_id above 0x7FFF must still find the channel whose programNumber is stored negative.
  Parse(DvbEit(0x50, 0x8001, 1, {kNews}));
  EXPECT_EQ(Events(ChannelKey::Make(0x8001, 0, 30)).size(), 1u);
}

TEST_F(DvbEitTest, KeepsTheFirstEventOfAMinuteAndIgnoresOtherTables) {
  Parse(DvbEit(0x4E, 7, 1, {kNews}));
  // 18:00:20 rounds down to 18:00, the key kNews already holds. The different table_id, version
  // and event_id do not make it replace the stored event.
  DvbEventSpec sameMinute{0x0999, 58849, 0x180020, 0x000100, ShortEvent("Late")};
  Parse(DvbEit(0x51, 7, 2, {sameMinute}));
  std::vector<const EventRecord*> events = Events(ChannelKey::Make(0x0007, 0, 30));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::u16string(events[0]->title), u"News");

  // Starts on the next day, so its key is free. If one of these sections were accepted the count
  // would become 2, and a duplicate key cannot hide that.
  DvbEventSpec other{0x0404, 58850, 0x000000, 0x000100, ShortEvent("Other")};
  for (uint8_t tableId : {0x4F, 0x60, 0x6F, 0x42}) Parse(DvbEit(tableId, 7, 1, {other}));
  std::vector<uint8_t> broken = DvbEit(0x4E, 7, 1, {other});
  broken.insert(broken.end() - 4, 0x00);  // one stray byte: the section is refused whole
  Parse(broken);
  EXPECT_EQ(Events(ChannelKey::Make(0x0007, 0, 30)).size(), 1u);
}

TEST_F(DvbEitTest, NameLengthIsBoundedByItsDescriptor) {
  // event_name_length says 200, the descriptor holds 6 bytes of name; the descriptor after it is
  // a content advisory, which must still be read as such.
  std::vector<uint8_t> d{0x4D, 0x0B, 'e',  'n',  'g',  200,  0x15, 'S',  'h',  'o', 'r',
                         't',  0x00, 0x87, 0x06, 0xC1, 0x01, 0x01, 0x00, 0xF2, 0x00};
  Parse(DvbEit(0x4E, 7, 1, {{0x0505, 58849, 0x210000, 0x000100, d}}));
  std::vector<const EventRecord*> events = Events(ChannelKey::Make(0x0007, 0, 30));
  ASSERT_EQ(events.size(), 1u);
  // The descriptor's 11 bytes less 3 for the language and 1 for the name length leave 7, so 200 is
  // cut to 7. The seventh is the 0x00 after the name, which ends the title at "Short".
  EXPECT_EQ(lastTextCount, 7u);
  EXPECT_EQ(std::u16string(events[0]->title), u"Short");
  // The next descriptor is found from descriptor_length, 2 + 11 = 13 bytes on. Stepping by the
  // claimed name length would lose the rating.
  EXPECT_STREQ(events[0]->rating, "TV-G");
}

}  // namespace
