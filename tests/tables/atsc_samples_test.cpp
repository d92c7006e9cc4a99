// The strings of real and reference ATSC tables, decoded and checked against an independent
// toolkit's decoding of the same bytes (the .txt files beside the fixtures).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tables/text/multiple_string.h"
#include "tables/sections/parse_descriptors.h"
#include "tables/text/rating_text.h"
#include "tests/tables/fixture.h"

namespace {

std::string DecodeAscii(const uint8_t* p, size_t size) {
  char16_t out[256];
  size_t n = DecodeMultipleString(out, 256, p, size);
  std::string text;
  for (size_t i = 0; i + 1 < n; ++i) text += out[i] < 0x80 ? char(out[i]) : '?';
  return text;
}

TEST(AtscSamples, RatingRegionTableStringsAndTheRatingTable) {
  std::vector<uint8_t> rrt = SectionFromTs(ReadFixture("rrt.ts"), 0x1FFB);
  ASSERT_GT(rrt.size(), 12u);
  ASSERT_EQ(rrt[0], 0xCA);
  const size_t end = rrt.size() - 4;  // before CRC_32
  std::vector<std::string> ours;
  size_t at = 9;
  auto text = [&](size_t length) {
    ASSERT_LE(at + 1 + length, end);
    ours.push_back(DecodeAscii(&rrt[at + 1], length));
    at += 1 + length;
  };
  text(rrt[at]);  // rating_region_name
  unsigned dimensions = rrt[at++];
  ASSERT_EQ(dimensions, 8u);
  for (unsigned d = 0; d < dimensions; ++d) {
    text(rrt[at]);  // dimension_name
    unsigned values = rrt[at++] & 0x0F;
    for (unsigned v = 0; v < values; ++v) {
      text(rrt[at]);  // abbrev_rating_value
      // The US table's abbreviations are the content-advisory texts of our rating table.
      EXPECT_EQ(ours.back(), GetRatingText(d, v)) << "dimension " << d << " value " << v;
      text(rrt[at]);  // rating_value
    }
    for (unsigned v = values; v < 9; ++v) EXPECT_STREQ(GetRatingText(d, v), "") << d << "/" << v;
  }
  std::vector<std::string> oracle = OracleTexts(ReadFixtureText("rrt.txt"));
  EXPECT_EQ(ours, oracle);
}

TEST(AtscSamples, ExtendedTextEventTitleAndNames) {
  std::vector<std::vector<uint8_t>> sections = SplitSections(ReadFixture("atsc-tables.bin"));
  ASSERT_EQ(sections.size(), 14u);
  std::vector<std::string> ettTexts, titles, ratings, longNames;
  for (const auto& s : sections) {
    const size_t end = s.size() - 4;
    if (s[0] == 0xCC) {
      ettTexts.push_back(DecodeAscii(&s[13], end - 13));
    } else if (s[0] == 0xCB) {
      size_t at = 10;
      for (unsigned e = 0; e < s[9]; ++e) {
        unsigned titleLength = s[at + 9];
        titles.push_back(titleLength ? DecodeAscii(&s[at + 10], titleLength) : "(No Title)");
        size_t d = at + 10 + titleLength;
        unsigned descriptorsLength = (s[d] & 0x0F) << 8 | s[d + 1];
        ASSERT_LE(d + 2 + descriptorsLength, end);
        char rating[32];
        ParseDescriptors(&s[d + 2], int(descriptorsLength), rating, sizeof rating);
        ratings.push_back(rating);
        at = d + 2 + descriptorsLength;
      }
    } else if (s[0] == 0xC7) {
      // Descriptors of any kind follow the table entries; the long channel names go through the
      // 8-bit decoder, as the table dump prints them.
      size_t at = 11;
      for (unsigned t = 0; t < unsigned(s[9] << 8 | s[10]); ++t) at += 11 + ((s[at + 9] & 0x0F) << 8 | s[at + 10]);
      size_t loopEnd = at + 2 + ((s[at] & 0x0F) << 8 | s[at + 1]);
      ASSERT_LE(loopEnd, end);
      for (at += 2; at + 2 <= loopEnd; at += 2 + s[at + 1]) {
        if (s[at] != 0xA0) continue;
        char name[64];
        DecodeMultipleStringAnsi(name, sizeof name, &s[at + 2], s[at + 1]);
        longNames.push_back(name);
      }
    }
  }
  EXPECT_EQ(ettTexts, (std::vector<std::string>{"", "Extended English Text"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"(No Title)", "English title"}));
  EXPECT_EQ(ratings, (std::vector<std::string>{"", ""}));  // an advisory without regions
  EXPECT_EQ(longNames, (std::vector<std::string>{"", "Long channel name"}));

  // The same strings, as the oracle gives them (first string of each structure).
  const std::string oracle = ReadFixtureText("atsc-tables.txt");
  for (const char* text : {"Extended English Text", "English title", "Long channel name"}) {
    EXPECT_NE(oracle.find(std::string("Language: \"eng\", text: \"") + text + "\""), std::string::npos) << text;
  }
}

}  // namespace
