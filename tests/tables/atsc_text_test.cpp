/*
 * Builds coded broadcast text in memory and checks that the decoders turn it into the expected
 * characters, in both the 16-bit and the 8-bit form. The tests go from the parts to the whole:
 * Huffman codes, uncompressed segments, then structures that join both kinds, and finally SCSU.
 * HuffmanEncoder and the decoder start from the same code tables, so the round trips show that the
 * two agree, while the uncompressed and SCSU cases rest on literal bytes. The structure decoders
 * count the terminating zero in their result; the segment decoders return just the characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/text/atsc_huffman_tables.h"
#include "tables/text/huffman_decoder.h"
#include "tables/text/multiple_string.h"
#include "tables/text/scsu_decoder.h"
#include "tables/text/uncompressed_segment.h"
#include "tests/tables/huffman_encoder.h"

namespace {

// One segment as MultipleString writes it. The length byte is taken from bytes when writing, so a
// test cannot make it disagree by accident.
struct Segment {
  uint8_t compression;
  uint8_t mode;
  std::vector<uint8_t> bytes;
};

// A multiple_string_structure of one string per list of segments.
std::vector<uint8_t> MultipleString(const std::vector<std::vector<Segment>>& strings) {
  // The counts and lengths are single bytes, so a list may hold at most 255 strings, segments or
  // data bytes before the number wraps. One segment "News" gives 1 + 3 + 1 + 3 + 4 = 12 bytes.
  std::vector<uint8_t> out{uint8_t(strings.size())};
  for (const auto& segments : strings) {
    out.insert(out.end(), {'e', 'n', 'g', uint8_t(segments.size())});
    for (const Segment& s : segments) {
      out.insert(out.end(), {s.compression, s.mode, uint8_t(s.bytes.size())});
      out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::u16string Decode(const std::vector<uint8_t>& structure, size_t capacity = 128, size_t* result = nullptr) {
  // One more unit than the decoder is told about, filled with a marker that must survive, which
  // shows a write just past the capacity.
  std::vector<char16_t> out(capacity + 1, u'#');
  size_t n = DecodeMultipleString(out.data(), capacity, structure.data(), structure.size());
  if (result) *result = n;
  EXPECT_EQ(out[capacity], u'#') << "wrote past the capacity";
  // The text is read up to its terminator and not by n, so this also relies on the decoder ending
  // its output even when there is no text.
  return std::u16string(out.data());
}

std::vector<uint8_t> HuffmanBytes(uint8_t type, const std::string& text) {
  std::vector<uint8_t> bytes;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(HuffmanEncoder(GetAtscHuffmanTable(type)).EncodeSegment(Bytes(text), bytes)) << text;
  return bytes;
}

std::u16string DecodeHuffman(uint8_t type, const std::vector<uint8_t>& bytes, size_t capacity = 64) {
  std::vector<char16_t> out(capacity);
  // Each call gets a new state, so decoding starts in the start-of-text context and nothing
  // carries over from an earlier call.
  HuffmanState state(GetAtscHuffmanTable(type));
  size_t n = DecodeHuffmanWide(state, out.data(), capacity, bytes.data(), bytes.size());
  // The length comes from n, as the Huffman decoder adds no terminator.
  return std::u16string(out.data(), n);
}

TEST(Huffman, EveryCharacterInEveryContextRoundTrips) {
  for (uint8_t type : {uint8_t(0x01), uint8_t(0x02)}) {
    HuffmanEncoder encoder(GetAtscHuffmanTable(type));
    int checked = 0;
    // The code of a character depends on the one before it. Prior 0 stands for the start of the
    // text, where nothing comes before.
    for (int prior = 0; prior < 128; ++prior) {
      for (const auto& [c, code] : encoder.Codes(prior)) {
        // These two are control codes: one ends the text and the other introduces a literal, so
        // neither comes back as a character.
        if (c == HuffmanEncoder::kEndOfString || c == HuffmanEncoder::kEscape) continue;
        std::vector<uint8_t> text;
        // The prior character is sent first to bring the decoder into the context under test; the
        // start context needs no such lead.
        if (prior) text.push_back(uint8_t(prior));
        text.push_back(uint8_t(c));
        std::vector<uint8_t> packed;
        ASSERT_TRUE(encoder.EncodeSegment(text, packed)) << "prior " << prior << " char " << c;
        std::u16string expected(text.begin(), text.end());
        ASSERT_EQ(DecodeHuffman(type, packed), expected) << "type " << int(type) << " prior " << prior << " char " << c;
        ++checked;
      }
    }
    // Without a lower bound the test would pass even if the encoder listed no codes at all.
    EXPECT_GT(checked, 128) << "type " << int(type);
  }
}

TEST(Huffman, EscapedLiteralsAboveAsciiAndAnsiOutput) {
  std::vector<uint8_t> text = Bytes("Caf");
  // Above 127 there is no context of its own, so this byte travels as an escaped literal, and the
  // '!' after it shows that decoding goes on correctly.
  text.push_back(0xE9);
  text.push_back('!');
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(HuffmanEncoder(GetAtscHuffmanTable(1)).EncodeSegment(text, bytes));
  EXPECT_EQ(DecodeHuffman(1, bytes), u"Caf\u00E9!");

  char ansi[16] = {};
  HuffmanState state(GetAtscHuffmanTable(1));
  // The same bytes go through the 8-bit output with a fresh state. The result is 5, the characters
  // without a terminator.
  ASSERT_EQ(DecodeHuffmanAnsi(state, ansi, sizeof ansi, bytes.data(), bytes.size()), 5u);
  EXPECT_EQ(std::string(ansi, 5), "Caf\xE9!");
}

TEST(Huffman, BitsRunningOutWriteNoPartialCharacter) {
  HuffmanEncoder encoder(GetAtscHuffmanTable(1));
  // Find a third character whose code straddles the last whole byte, then cut the bytes there.
  bool cutInCode = false, cutInEscape = false;
  for (int c = 'a'; c <= 'z' && !cutInCode; ++c) {
    std::string bits;
    ASSERT_TRUE(encoder.Encode({'T', 'h', uint8_t(c)}, bits));
    std::string head;
    ASSERT_TRUE(encoder.Encode({'T', 'h'}, head));
    // Rounds down to whole bytes: 21 bits give 16. Cutting there leaves no padding bits that could
    // be read as part of a code.
    size_t whole = bits.size() / 8 * 8;
    // The cut is useful only past the end of the head and before the end of all bits, so that the
    // last character has begun but is incomplete. With a head of 13 bits and 21 in all, a cut at
    // 16 qualifies; a cut at 13 or less would test nothing.
    if (whole <= head.size() || whole >= bits.size()) continue;
    EXPECT_EQ(DecodeHuffman(1, HuffmanEncoder::Pack(bits.substr(0, whole))), u"Th") << char(c);
    cutInCode = true;
  }
  for (int c = 0x80; c <= 0xFF && !cutInEscape; ++c) {  // escape + literal cut inside the literal
    std::string bits;
    ASSERT_TRUE(encoder.Encode({'T', uint8_t(c)}, bits));
    std::string head;
    ASSERT_TRUE(encoder.Encode({'T'}, head));
    size_t whole = bits.size() / 8 * 8;
    if (whole <= head.size() || whole >= bits.size()) continue;
    EXPECT_EQ(DecodeHuffman(1, HuffmanEncoder::Pack(bits.substr(0, whole))), u"T");
    cutInEscape = true;
  }
  // The loops skip unsuitable characters, so these flags make the test fail if no character
  // produced the cut it is about.
  EXPECT_TRUE(cutInCode);
  EXPECT_TRUE(cutInEscape);
  EXPECT_EQ(DecodeHuffman(1, {}), u"");
}

TEST(Huffman, StopsAtTheRoomLeft) {
  std::vector<uint8_t> bytes = HuffmanBytes(2, "The quick brown fox");
  // "The quick" has exactly 9 characters, so the whole capacity is used for text and none is kept
  // for a terminator.
  EXPECT_EQ(DecodeHuffman(2, bytes, 9), u"The quick");
  EXPECT_EQ(DecodeHuffman(2, bytes, 0), u"");
}

TEST(UncompressedSegment, Modes) {
  // For modes such as 0x01, 0x10 and 0x33 the mode is the high byte of each character: 0x01 with
  // 0x41 gives U+0141. Mode 0x07 gives one question mark for each byte, and 0x3F takes bytes in
  // pairs, high byte first.
  struct Case {
    uint8_t mode;
    std::vector<uint8_t> bytes;
    std::u16string expected;
  } cases[] = {
      {0x00, {'A', 0xE9}, u"A\u00E9"},
      {0x01, {0x41}, u"\u0141"},
      {0x10, {0x41}, u"\u1041"},
      {0x33, {0x00}, u"\u3300"},
      {0x07, {'a', 'b'}, u"??"},
      {0x3F, {0x30, 0x42, 0x99}, u"\u3042"},        // odd last byte ignored
      {0x3E, {0x12, 0x9C, 0xBE}, u"\u041C\u043E"},  // SCSU
  };
  for (const Case& c : cases) {
    char16_t out[8] = {};
    size_t n = DecodeUncompressedSegment(out, 8, c.bytes.data(), c.bytes.size(), c.mode);
    EXPECT_EQ(std::u16string(out, n), c.expected) << "mode " << int(c.mode);
  }
}

TEST(MultipleString, SegmentsAndStrings) {
  size_t result = 0;
  EXPECT_EQ(Decode({0x00}, 128, &result), u"");
  // The result counts the terminator, so an empty text gives 1 and not 0.
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Decode({}, 128, &result), u"");  // nothing at all: empty as well
  EXPECT_EQ(result, 1u);

  // Empty segments of any type add nothing; unknown compression is skipped; Huffman with mode
  // 0xFF is decoded; the segments are joined.
  auto s = MultipleString({{{0x00, 0x00, Bytes("News")},
                            {0x01, 0xFF, {}},
                            {0x07, 0x00, Bytes("junk")},
                            {0x00, 0x00, {}},
                            {0x01, 0xFF, HuffmanBytes(1, " at six")}}});
  EXPECT_EQ(Decode(s, 128, &result), u"News at six");
  // "News" and " at six" are 4 + 7 = 11 characters, and the terminator makes 12.
  EXPECT_EQ(result, 12u);

  // Only the first string counts, even when it is empty.
  EXPECT_EQ(Decode(MultipleString({{}, {{0x00, 0x00, Bytes("second")}}})), u"");
  EXPECT_EQ(Decode(MultipleString({{{0x00, 0x00, Bytes("first")}}, {{0x00, 0x00, Bytes("second")}}})), u"first");
}

TEST(MultipleString, TitleIsCutAtTheCapacity) {
  std::string longText(100, 'x');
  // The cut falls inside the second segment: 100 characters come from the first and 27 from the
  // second, which leaves one place of the 128 for the terminator.
  auto plain = MultipleString({{{0x00, 0x00, Bytes(longText)}, {0x00, 0x00, Bytes(longText)}}});
  size_t result = 0;
  EXPECT_EQ(Decode(plain, 128, &result), std::u16string(127, u'x'));
  EXPECT_EQ(result, 128u);

  std::string sentence;
  while (sentence.size() < 200) sentence += "the cat sat on the mat ";
  auto coded = MultipleString({{{0x01, 0xFF, HuffmanBytes(1, sentence)}}});
  // Structure and segment headers take 8 bytes, so a total below 260 means at most 251 coded
  // bytes, which fit the one-byte length.
  ASSERT_LT(coded.size(), 260u);
  std::u16string expected(sentence.begin(), sentence.begin() + 127);
  EXPECT_EQ(Decode(coded, 128, &result), expected);
  EXPECT_EQ(result, 128u);

  char ansi[128];
  // The 8-bit decoder has the same limit and the same count, 127 characters and a terminator.
  EXPECT_EQ(DecodeMultipleStringAnsi(ansi, sizeof ansi, coded.data(), coded.size()), 128u);
  EXPECT_EQ(std::string(ansi), sentence.substr(0, 127));
}

TEST(MultipleString, NeverReadsPastTheGivenSize) {
  auto s = MultipleString({{{0x00, 0x00, Bytes("whole")}, {0x00, 0x00, Bytes("cut short")}}});
  // Give the decoder a heap copy ending inside the second segment: ASan catches any read beyond.
  for (size_t size = 0; size <= s.size(); ++size) {
    // The copy has exactly the given size, with nothing of the original behind it that an overlong
    // read could pick up unnoticed.
    std::vector<uint8_t> cut(s.begin(), s.begin() + size);
    std::u16string text = Decode(cut);
    // The first segment ends at 1 + 3 + 1 + 3 + 5 = 13 bytes. Below that nothing is decoded, and
    // from 13 to 24 just "whole" is: a segment that is cut gives no partial text.
    if (size < 13)
      EXPECT_EQ(text, u"") << size;
    else if (size < s.size())
      EXPECT_EQ(text, u"whole") << size;
    else
      EXPECT_EQ(text, u"wholecut short");
  }
}

TEST(MultipleStringAnsi, OnlyModeZeroIsCopied) {
  auto s = MultipleString(
      {{{0x00, 0x00, Bytes("Long ")}, {0x00, 0x01, Bytes("skipped")}, {0x02, 0xFF, HuffmanBytes(2, "channel name")}}});
  char out[32];
  // "Long " and "channel name" are 5 + 12 characters plus the terminator. The mode 0x01 segment is
  // dropped here, though the 16-bit decoder would turn it into characters; the Huffman segment is
  // decoded despite its mode of 0xFF.
  EXPECT_EQ(DecodeMultipleStringAnsi(out, sizeof out, s.data(), s.size()), 18u);
  EXPECT_EQ(std::string(out), "Long channel name");
  // Five places hold four characters and the terminator, so the space after "Long" is the first to
  // go.
  EXPECT_EQ(DecodeMultipleStringAnsi(out, 5, s.data(), s.size()), 5u);
  EXPECT_EQ(std::string(out), "Long");
}

// Byte strings made by ICU's SCSU encoder (uconv -t SCSU); decoding must give the text back.
TEST(Scsu, DecodesTextsEncodedByAnIndependentEncoder) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string text;
  } cases[] = {
      {{0xd6, 0x6c, 0x20, 0x66, 0x6c, 0x69, 0x65, 0xdf, 0x74}, u"Öl fließt"},
      {{0x12, 0x9c, 0xbe, 0xc1, 0xba, 0xb2, 0xb0}, u"Москва"},
      {{0x0f, 0x65, 0xe5, 0x67, 0x2c, 0x8a, 0x9e, 0xe5, 0xae, 0x16, 0xa6, 0x8d, 0x99, 0xa8, 0x15,
        0xa8, 0xeb, 0xff, 0xeb, 0x07, 0xaa, 0x08, 0x01, 0xb2, 0xc9, 0x8c, 0xaa, 0x08, 0x02},
       u"日本語のテキストとカタカナ、ひらがな。"},
      {{0x4e, 0x6f, 0x74, 0x65, 0x73, 0x20, 0x0b, 0xe1, 0xa2, 0x9e, 0xa2, 0x20, 0x61, 0x6e,
        0x64, 0x20, 0x0b, 0x01, 0xec, 0x80, 0x83, 0x20, 0x66, 0x61, 0x63, 0x65, 0x73},
       u"Notes 𝄞𝄢 and 😀😃 faces"},
      {{0x0f, 0x4e, 0x2d, 0x65, 0x87, 0x5b, 0x57, 0x7b, 0x26, 0x4e, 0x32, 0x54, 0x8c, 0xd5, 0x5c,
        0xad, 0x6d, 0xc5, 0xb4, 0x00, 0x20, 0xd1, 0x4d, 0xc2, 0xa4, 0xd2, 0xb8, 0x00, 0x20, 0xe0,
        0x6d, 0x69, 0x78, 0x65, 0x64, 0x20, 0x1f, 0x44, 0x91, 0xab, 0x20, 0x41, 0x42, 0x43},
       u"中文字符串和한국어 텍스트 mixed ∑∫ ABC"},
      {{0x1f, 0xfb, 0xa5, 0xcb, 0xcb, 0xc7, 0xcd, 0xc9, 0xca, 0xbc, 0x20, 0xca,
        0xc5, 0xbf, 0xcc, 0xc5, 0xcd, 0xcf, 0x20, 0x06, 0x2c, 0x20, 0x10, 0xbd},
       u"Ελληνικά κείμενο € ½"},
  };
  for (const Case& c : cases) {
    char16_t out[64];
    size_t n = DecodeScsu(out, 64, c.bytes.data(), c.bytes.size());
    // The comparison is by 16-bit units, so a character beyond U+FFFF counts as two towards n and
    // the room of 64.
    EXPECT_EQ(std::u16string(out, n), c.text);
  }
}

TEST(Scsu, TagsAndLimits) {
  // Where input is missing or reserved, the text decoded so far is kept and decoding ends. For the
  // case beyond the BMP, 0x01EC selects window 0 at 0x10000 + 0x1EC * 0x80 = 0x1F600, and the byte
  // 0x80 is its first character.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // The room differs by case because the last two test it: after 'a' one unit is left of two,
    // and a surrogate pair needs both halves, so it is left out whole.
    size_t capacity;
    std::u16string expected;
  } cases[] = {
      {"SQU quotes a unit", {'a', 0x0E, 0x30, 0x42, 'b'}, 8, u"a\u3042b"},
      {"SQ0 static window", {0x01, 0x41}, 8, u"A"},
      {"SQ2 dynamic window", {0x03, 0x80}, 8, u"\u0400"},
      {"SD with 0x68+ offset", {0x18, 0x68, 0x80}, 8, u"\uE000"},  // 0x68*0x80+0xAC00
      {"SD with a fixed offset", {0x19, 0xF9, 0x80}, 8, u"\u00C0"},
      {"UQU and UC1 back to single-byte", {0x0F, 0xF0, 0xE0, 0x01, 0xE1, 0x80}, 8, u"\uE001\u00C0"},
      {"UD2 defines and returns", {0x0F, 0x4E, 0x2D, 0xEA, 0x08, 0x80}, 8, u"\u4E2D\u0400"},
      {"UDX beyond the BMP", {0x0F, 0xF1, 0x01, 0xEC, 0x80}, 8, u"\U0001F600"},
      {"missing operands stop", {'a', 0x18}, 8, u"a"},
      {"missing pair byte stops", {0x0F, 0x4E}, 8, u""},
      {"form feed passes, a reserved tag stops", {'a', 0x0C, 'b', 0x0F, 0xF2, 'c'}, 8, u"a\u000Cb"},
      {"reserved offset stops", {'a', 0x18, 0x00, 'b'}, 8, u"a"},
      {"room stops", {'a', 'b', 'c'}, 2, u"ab"},
      {"a pair that does not fit is not started", {'a', 0x0B, 0x01, 0xEC, 0x80}, 2, u"a"},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> out(c.capacity + 1, u'#');
    size_t n = DecodeScsu(out.data(), c.capacity, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(std::u16string(out.data(), n), c.expected) << c.what;
    // The marker sits right behind the room, so it also shows that no half of a pair and no
    // terminator is written there.
    EXPECT_EQ(out[c.capacity], u'#') << c.what;
  }
}

}  // namespace
