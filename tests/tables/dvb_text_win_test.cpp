// DVB text through the platform's code pages. Byte strings come from Python's codecs; where Wine
// lacks a code page (20269, 28600-28602, 28604) the empty result is expected, and on Windows the
// same test expects the decoded text.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tables/store/channel_list.h"
#include "tables/sections/dvb_eit.h"
#include "tables/text/dvb_text.h"
#include "tests/tables/dvb_eit_builder.h"

namespace {

// Decodes into a buffer with one extra '#' element after the stated capacity, and fails the test
// if the decoder touches it. The string returned ends at the first terminator; the decoder's own
// count goes to `result`.
std::u16string Decode(const std::vector<uint8_t>& text, size_t capacity = 128, size_t* result = nullptr) {
  std::vector<char16_t> out(capacity + 1, u'#');
  size_t n = DecodeDvbText(out.data(), capacity, text.data(), text.size());
  if (result) *result = n;
  EXPECT_EQ(out[capacity], u'#');
  return std::u16string(out.data());
}

TEST(DecodeDvbText, Selectors) {
  const struct {
    const char* what;
    std::vector<uint8_t> text;
    unsigned codePage;  // must be valid for the text to be expected; 0: always
    std::u16string expected;
  } cases[] = {
      {"0x15 UTF-8", {0x15, 0x43, 0x61, 0x66, 0xc3, 0xa9, 0x20, 0xe2, 0x9c, 0x93}, 65001, u"Café ✓"},
      {"0x10 0x00 0x02 ISO 8859-2", {0x10, 0x00, 0x02, 0xa3, 0xf3, 0x64, 0xbc}, 28592, u"Łódź"},
      {"0x11 big-endian UCS-2, odd byte ignored",
       {0x11, 0x04, 0x1f, 0x04, 0x40, 0x04, 0x38, 0x04, 0x32, 0x04, 0x35, 0x04, 0x42, 0x00},
       0,
       u"Привет"},
      {"0x13 GB-2312", {0x13, 0xd6, 0xd0, 0xce, 0xc4}, 936, u"中文"},
      {"0x12 KS X 1001", {0x12, 0xc7, 0xd1, 0xb1, 0xb9}, 949, u"한국"},
      {"0x14 Big5", {0x14, 0xa4, 0xa4, 0xa4, 0xe5}, 950, u"中文"},
      {"0x05 ISO 8859-9", {0x05, 0xdd, 0x73, 0x74}, 28599, u"İst"},
      {"no selector: ISO 6937", {'N', 'e', 'w', 's'}, 20269, u"News"},
      {"0x06 ISO 8859-10", {0x06, 'a'}, 28600, u"a"},
      {"0x07 ISO 8859-11", {0x07, 'a'}, 28601, u"a"},
  };
  for (const auto& c : cases) {
    // Availability is asked at run time, so the same row can expect either the text or an empty
    // string, depending on the code pages installed.
    bool available = c.codePage == 0 || IsValidCodePage(c.codePage);
    size_t result = 0;
    std::u16string text = Decode(c.text, 128, &result);
    EXPECT_EQ(text, available ? c.expected : u"") << c.what << (available ? "" : " (code page missing)");
    // The count includes the terminator, so a missing code page gives 1, not 0.
    EXPECT_EQ(result, text.size() + 1) << c.what;
  }
}

TEST(DecodeDvbText, EmptyShortAndCut) {
  size_t result = 0;
  EXPECT_EQ(Decode({}, 128, &result), u"");
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Decode({0x15}, 128, &result), u"");
  EXPECT_EQ(result, 1u);
  // A three-byte selector cut after two bytes yields empty text, not the bytes decoded under a
  // default table.
  EXPECT_EQ(Decode({0x10, 0x00}, 128, &result), u"");
  EXPECT_EQ(result, 1u);
  char16_t none[1] = {u'#'};
  // Capacity 0 leaves no room even for a terminator, so nothing is written and the count is 0. The
  // decoder is called directly because Decode builds its string from terminated output.
  EXPECT_EQ(DecodeDvbText(none, 0, reinterpret_cast<const uint8_t*>("\x15x"), 2), 0u);
  EXPECT_EQ(none[0], u'#');

  // A long title is cut at the capacity, not lost.
  std::vector<uint8_t> longText{0x15};
  for (int i = 0; i < 300; ++i) longText.push_back(uint8_t('a' + i % 26));
  std::u16string cut = Decode(longText, 128, &result);
  // Of 300 letters, 127 fit beside the terminator in 128 elements.
  EXPECT_EQ(cut.size(), 127u);
  EXPECT_EQ(result, 128u);
  EXPECT_EQ(cut.substr(0, 3), u"abc");

  // The cut never leaves half a surrogate pair: 126 letters, then U+1F600.
  std::vector<uint8_t> pair{0x15};
  for (int i = 0; i < 126; ++i) pair.push_back('x');
  for (uint8_t b : {0xF0, 0x9F, 0x98, 0x80}) pair.push_back(b);
  // The emoji needs two UTF-16 units: 126 + 2 + 1 terminator is 129. At 128 one half would still
  // fit, but the whole pair is dropped.
  EXPECT_EQ(Decode(pair, 128, &result), std::u16string(126, u'x'));
  EXPECT_EQ(Decode(pair, 129, &result), std::u16string(126, u'x') + u"\U0001F600");

  std::vector<uint8_t> ucs2{0x11};
  for (int i = 0; i < 200; ++i) ucs2.insert(ucs2.end(), {0x00, 'z'});
  // UCS-2 text uses no code page, yet it must obey the same limit and terminate at 127 characters.
  EXPECT_EQ(Decode(ucs2, 128, &result), std::u16string(127, u'z'));
}

TEST(ParseDvbEitOnWindows, TitlesComeFromThePlatformDecoder) {
  ChannelRecord record{};
  record.tune.key = ChannelKey::Make(0x0007, 0, 30);
  record.programNumber = 7;
  uint8_t bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof record);
  ASSERT_EQ(LoadChannelRecord(bytes, sizeof bytes), ChannelLoad::Added);

  DvbEventSpec event{0x0101, 58849, 0x180000, 0x003000,
                     ShortEvent("\x15"
                                "Caf\xc3\xa9 \xe2\x9c\x93")};
  std::vector<uint8_t> s = DvbEit(0x4E, 7, 1, {event});
  // No decoder is passed, so the default one supplies the title; the host tests pass their own.
  ParseDvbEit(s.data(), s.size(), MultiplexId{30, 0}, 0x12);
  // One channel was loaded, so the first node is the one that must have received the event.
  ChannelNode* channel = ChannelList.First();
  ASSERT_NE(channel, nullptr);
  EventRecord* first = channel->events.First();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first->title), u"Café ✓");
  // There is no fixture here to empty the global list, so the test does it before it ends.
  FreeChannelList();
}

}  // namespace
