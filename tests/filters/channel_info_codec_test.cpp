// The channel info item format, byte for byte.
#include "filters/channel_info_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies at most N units and adds a NUL only if one fits, so a text of N units or more fills the
// field with no terminator.
template <size_t N>
void SetText(char16_t (&field)[N], const std::u16string& text) {
  size_t n = std::min(text.size(), N);
  // The count is in UTF-16 units, so the copy takes two bytes for each.
  std::memcpy(field, text.data(), n * 2);
  if (n < N) field[n] = 0;
}

ChannelInfoRecord EmptyRecord() {
  // Zeroing leaves every text empty; the numbers then differ byte by byte, so a swapped or
  // misplaced one shows in the encoding.
  ChannelInfoRecord r = {};
  r.physicalChannel = 0x1A;
  r.major = 0x0102;
  r.minor = 3;
  r.signalQuality = 87;
  return r;
}

Bytes Encode(const ChannelInfoRecord& r) {
  // The 16 spare bytes keep out[n] inside the buffer even when a record takes the full
  // kChannelInfoMaxBytes, and their 0xEE filling shows a write just past the reported length.
  Bytes out(kChannelInfoMaxBytes + 16, 0xEE);
  size_t n = EncodeChannelInfo(r, out.data());
  EXPECT_LE(n, kChannelInfoMaxBytes);
  EXPECT_EQ(out[n], 0xEE) << "wrote past its length";
  out.resize(n);
  return out;
}

// Builds the two-byte item header: six bits of tag, then ten bits of length. Item(3, 300) gives
// 0x0D 0x2C. The length is passed apart from the data so that a test can declare more than it
// carries; above 1,023 it would spill into the tag bits.
Bytes Item(unsigned tag, unsigned length, const Bytes& data = {}) {
  Bytes out = {uint8_t(tag << 2 | length >> 8), uint8_t(length)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// High byte first whatever the host's order, as the format stores text.
Bytes Units(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c));
  }
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ChannelInfoCodec, EmptyRecordIsTwentyTwoBytes) {
  // Five empty text items take 10 bytes, the numbers item 7 (header, one byte of physical channel,
  // two each for major and minor, high byte first), the signal item 3 and the end item 2. The
  // signal header declares 4 although a single byte follows it.
  Bytes expected = {0x0C, 0x00, 0x08, 0x00, 0x18, 0x00, 0x14, 0x00, 0x1C, 0x00, 0x20,
                    0x05, 0x1A, 0x01, 0x02, 0x00, 0x03, 0x10, 0x04, 87,   0x00, 0x00};
  EXPECT_EQ(Encode(EmptyRecord()), expected);
}

TEST(ChannelInfoCodec, TextHeadersAndLimits) {
  struct Case {
    const char* name;
    size_t titleUnits, descriptionUnits;
    uint8_t titleHeader[2], descriptionHeader[2];
  } cases[] = {
      {"title at its limit", 127, 0, {0x0C, 0x7F}, {0x1C, 0x00}},
      {"description of 300", 0, 300, {0x0C, 0x00}, {0x1D, 0x2C}},
      {"description cut at 1,023", 0, 1023, {0x0C, 0x00}, {0x1F, 0xFF}},
  };
  // Text lengths count units, not bytes: 300 is 0x12C, so its top bits turn the description's 0x1C
  // into 0x1D and 0x2C follows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelInfoRecord r = EmptyRecord();
    SetText(r.title, std::u16string(c.titleUnits, u'T'));
    SetText(r.description, std::u16string(c.descriptionUnits, u'\x4E2D'));
    Bytes out = Encode(r);
    EXPECT_EQ(out[0], c.titleHeader[0]);
    EXPECT_EQ(out[1], c.titleHeader[1]);
    // Skips the title item and the three empty text items of two bytes each before the
    // description; with 127 title units that is 2 + 254 + 6 = 262.
    size_t at = 2 + 2 * c.titleUnits + 6;
    EXPECT_EQ(out[at], c.descriptionHeader[0]);
    EXPECT_EQ(out[at + 1], c.descriptionHeader[1]);
    // With no description, the next bytes already belong to the numbers item.
    if (c.descriptionUnits) {
      EXPECT_EQ(out[at + 2], 0x4E);
      EXPECT_EQ(out[at + 3], 0x2D);
    }
  }
}

// Fields without a NUL inside their width: the lengths stay in range and nothing is read past
// the field (the sanitizers would tell).
TEST(ChannelInfoCodec, UnterminatedFieldsAreCappedAtTheirWidth) {
  ChannelInfoRecord r = EmptyRecord();
  for (auto& c : r.channelName) c = u'N';
  for (auto& c : r.title) c = u'T';
  for (auto& c : r.timeLine) c = u'L';
  for (auto& c : r.extraText) c = u'X';
  for (auto& c : r.description) c = u'D';
  Bytes out = Encode(r);
  // With every text at its cap this is the largest sample: 2,528 bytes of text items (1,259 units
  // and five headers) plus 12 for numbers, signal and end.
  EXPECT_EQ(out.size(), kChannelInfoMaxBytes);
  ChannelInfoRecord back = {};
  DecodeChannelInfo(back, out.data(), out.size());
  EXPECT_EQ(std::u16string(back.title), std::u16string(127, u'T'));
  EXPECT_EQ(std::u16string(back.channelName), std::u16string(15, u'N'));
  EXPECT_EQ(std::u16string(back.extraText), std::u16string(31, u'X'));
  EXPECT_EQ(std::u16string(back.timeLine), std::u16string(63, u'L'));
  EXPECT_EQ(std::u16string(back.description), std::u16string(1023, u'D'));
}

TEST(ChannelInfoCodec, RoundTripOfFullRecords) {
  ChannelInfoRecord r = EmptyRecord();
  // 1001 is 0x03E9 and needs both bytes of its field, while 255 is the most the physical channel's
  // single byte holds.
  r.major = 1001;
  r.minor = 0;
  r.physicalChannel = 255;
  r.signalQuality = 100;
  SetText(r.channelName, u"QLN-HD");
  SetText(r.title, u"Documentary \x00e9t\x00e9 \xD83D\xDCFA");
  SetText(r.timeLine, u"8:00 PM - 9:00 PM  TV-PG");
  SetText(r.extraText, u"extra");
  SetText(r.description, std::u16string(1023, u'\xFFFF'));
  Bytes out = Encode(r);
  ChannelInfoRecord back;
  // A nonzero filling means the decoder has to write each terminator itself; leftover zeros would
  // hide a missing one.
  std::memset(&back, 0xCC, sizeof back);
  DecodeChannelInfo(back, out.data(), out.size());
  EXPECT_EQ(back.physicalChannel, 255);
  EXPECT_EQ(back.major, 1001);
  EXPECT_EQ(back.minor, 0);
  EXPECT_EQ(back.signalQuality, 100);
  EXPECT_EQ(std::u16string(back.channelName), u"QLN-HD");
  EXPECT_EQ(std::u16string(back.title), std::u16string(r.title));
  EXPECT_EQ(std::u16string(back.timeLine), u"8:00 PM - 9:00 PM  TV-PG");
  EXPECT_EQ(std::u16string(back.extraText), u"extra");
  EXPECT_EQ(std::u16string(back.description), std::u16string(1023, u'\xFFFF'));
}

// The older word 0x0008011E is 2 << 18 | 1 << 8 | 30. An item cut short leaves its fields
// untouched, even where some of its bytes are present, and what was decoded before it stays.
TEST(ChannelInfoCodec, DecodesMalformedAndOlderSamples) {
  struct Case {
    const char* name;
    Bytes sample;
    std::u16string channelName, title;
    int32_t physical, major, minor, quality;
  } cases[] = {
      {"older numbers word (tag 1), length field ignored",
       Item(1, 0x3FF, {0x00, 0x08, 0x01, 0x1E}),  // major 2, minor 1, physical 30
       u"", u"", 30, 2, 1, -1},
      {"name declaring 20 units keeps 15 and the next item is read",
       Cat({Item(2, 20, Units(u"ABCDEFGHIJKLMNOPQRST")), Item(3, 2, Units(u"Hi"))}), u"ABCDEFGHIJKLMNO", u"Hi", -1, -1,
       -1, -1},
      {"signal item declares 4 and carries 1 byte", Cat({Item(4, 4, {55}), Item(3, 1, Units(u"Z"))}), u"", u"Z", -1, -1,
       -1, 55},
      {"reserved tags are skipped by their length", Cat({Item(9, 3, {1, 2, 3}), Item(63, 0), Item(3, 1, Units(u"Q"))}),
       u"", u"Q", -1, -1, -1, -1},
      {"end item stops", Cat({Item(0, 0), Item(3, 1, Units(u"Q"))}), u"", u"", -1, -1, -1, -1},
      {"no end item: decoded up to the length", Cat({Item(2, 2, Units(u"AB")), Item(3, 1, Units(u"C"))}), u"AB", u"C",
       -1, -1, -1, -1},
      {"text item longer than the bytes left ends the decode", Cat({Item(2, 2, Units(u"AB")), Item(3, 1000, {0, 65})}),
       u"AB", u"", -1, -1, -1, -1},
      {"truncated numbers item", Cat({Item(2, 1, Units(u"A")), Item(8, 5, {7, 0, 1})}), u"A", u"", -1, -1, -1, -1},
      {"truncated old numbers item", Item(1, 4, {1, 2}), u"", u"", -1, -1, -1, -1},
      {"truncated signal item", Item(4, 4), u"", u"", -1, -1, -1, -1},
      {"a lone header byte", {0x0C}, u"", u"", -1, -1, -1, -1},
      {"reserved item overlong", Cat({Item(2, 1, Units(u"A")), Item(12, 900, {1})}), u"A", u"", -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelInfoRecord r = {};
    // Start values the samples don't carry, so a field that was never decoded can be told from one
    // decoded as zero.
    r.physicalChannel = r.major = r.minor = -1;
    r.signalQuality = 0xFF;
    // The bytes live in a buffer of exactly their size, so a read past them is caught.
    std::vector<uint8_t> exact(c.sample);
    DecodeChannelInfo(r, exact.data(), exact.size());
    EXPECT_EQ(std::u16string(r.channelName), c.channelName);
    EXPECT_EQ(std::u16string(r.title), c.title);
    EXPECT_EQ(r.physicalChannel, c.physical);
    EXPECT_EQ(r.major, c.major);
    EXPECT_EQ(r.minor, c.minor);
    // A quality of -1 in the table means no signal item was decoded, so the 0xFF set above must
    // still be there.
    EXPECT_EQ(int(r.signalQuality), c.quality < 0 ? 0xFF : c.quality);
  }
}

}  // namespace
