/*
 * Feeds raw descriptor loops to the parser and checks the rating text it extracts, then checks the
 * table that maps a dimension and value to a rating. Many loops carry lengths or counts that run
 * past their container; the parser is expected to stop at the end of the data and keep what it has
 * read so far. The output buffer is filled beforehand, so a missing terminator or stale text shows
 * up.
 */
#include "tables/sections/parse_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tables/text/rating_text.h"

namespace {

// One descriptor loop with the rating text expected from it; the first member labels a failure.
struct Case {
  const char* what;
  std::vector<uint8_t> loop;
  std::string expected;
};

// content_advisory_descriptor: 0x87, length, region count (low 6 bits); per region: region,
// dimension count, (dimension, 0xF0 | value) pairs, description length and text.
TEST(ParseDescriptors, ContentAdvisoryText) {
  // In the first case 0xC1 & 0x3F gives one region, region 1, with two dimensions: (0, 3) is
  // "TV-PG" and (4, 1) is "V", joined by a comma. The comma separates dimensions within one region
  // only: two advisories in a row are joined without it, so "PG" followed by "R" gives "PGR".
  const Case cases[] = {
      {"TV-PG with violence", {0x87, 0x08, 0xC1, 0x01, 0x02, 0x00, 0xF3, 0x04, 0xF1, 0x00}, "TV-PG,V"},
      {"an empty dimension keeps its comma",
       {0x87, 0x0A, 0xC1, 0x01, 0x03, 0x00, 0xF3, 0x01, 0xF0, 0x04, 0xF1, 0x00},
       "TV-PG,,V"},
      {"out-of-range dimension and value add nothing but the comma",
       {0x87, 0x0A, 0xC1, 0x01, 0x03, 0x08, 0xF1, 0x07, 0xF9, 0x07, 0xF4, 0x00},
       ",,PG-13"},
      {"another region is skipped; description skipped; other descriptors ignored",
       {0x86, 0x02, 0x87, 0x05, 0x87, 0x12, 0x02, 0x01, 0x01, 0x00, 0xF4, 0x05,
        'h',  'e',  'l',  'l',  'o',  0x05, 0x02, 0x05, 0xF2, 0x06, 0xF1, 0x00},
       "TV-14"},
      {"an event rated only for another region has no rating here",
       {0x87, 0x08, 0x01, 0x05, 0x02, 0x00, 0xF2, 0x01, 0xF1, 0x00},
       ""},
      {"region 1 after another region",
       {0x87, 0x0B, 0x02, 0x03, 0x01, 0x00, 0xF5, 0x00, 0x01, 0x01, 0x07, 0xF4, 0x00},
       "PG-13"},
      {"no content advisory", {0x86, 0x02, 0x00, 0x00}, ""},
      {"zero regions", {0x87, 0x01, 0xC0}, ""},
      {"region count beyond the descriptor", {0x87, 0x05, 0x3F, 0x01, 0x01, 0x00, 0xF2, 0x87}, "TV-G"},
      {"dimension count beyond the descriptor",
       {0x87, 0x05, 0x01, 0x01, 0xFF, 0x00, 0xF2, /* next descriptor: */ 0x87, 0x05},
       "TV-G"},
      {"description length beyond the descriptor, then another advisory",
       {0x87, 0x06, 0x01, 0x01, 0x01, 0x07, 0xF3, 0xFF, 0x87, 0x05, 0x01, 0x01, 0x01, 0x07, 0xF5},
       "PGR"},
      {"descriptor length beyond the loop", {0x87, 0xFF, 0x01, 0x01, 0x01, 0x00, 0xF5}, "TV-MA"},
      {"lone tag byte", {0x87}, ""},
  };
  for (const Case& c : cases) {
    // A heap copy of exactly the loop: ASan catches any read beyond it.
    std::vector<uint8_t> loop(c.loop);
    char rating[32];
    // With no zero byte in the buffer beforehand, the comparison holds only if the parser
    // terminates its text.
    std::memset(rating, 'x', sizeof rating);
    ParseDescriptors(loop.data(), int(loop.size()), rating, sizeof rating);
    EXPECT_EQ(std::string(rating), c.expected) << c.what;
  }
}

TEST(ParseDescriptors, EmptyLoopsAndCapacity) {
  // The full text would be "PG-13,TV-PG": dimension 7 value 4, then dimension 0 value 3.
  const uint8_t loop[] = {0x87, 0x08, 0xC1, 0x01, 0x02, 0x07, 0xF4, 0x00, 0xF3, 0x00};
  char rating[32] = "stale";
  ParseDescriptors(loop, 0, rating, sizeof rating);
  EXPECT_STREQ(rating, "");
  std::strcpy(rating, "stale");
  // A negative length counts as an empty loop and still clears the old text.
  ParseDescriptors(loop, -5, rating, sizeof rating);
  EXPECT_STREQ(rating, "");

  // Seven bytes take six characters and the terminator, so the text is cut right after the comma.
  char small[7];
  std::memset(small, 'x', sizeof small);
  ParseDescriptors(loop, sizeof loop, small, sizeof small);
  EXPECT_STREQ(small, "PG-13,");
  // A single byte has room for the terminator alone.
  char tiny[1] = {'x'};
  ParseDescriptors(loop, sizeof loop, tiny, sizeof tiny);
  EXPECT_EQ(tiny[0], 0);
}

TEST(RatingText, Table) {
  const char* const dimension0[] = {"", "None", "TV-G", "TV-PG", "TV-14", "TV-MA", "", "", ""};
  const char* const dimension7[] = {"", "N/A", "G", "PG", "PG-13", "R", "NC-17", "X", "NR"};
  // Runs from value 0 to beyond the last named value of dimension 0. Values without a rating must
  // give an empty string, not a null pointer, because EXPECT_STREQ tells the two apart.
  for (unsigned v = 0; v < 9; ++v) {
    EXPECT_STREQ(GetRatingText(0, v), dimension0[v]);
    EXPECT_STREQ(GetRatingText(7, v), dimension7[v]);
  }
  // Dimensions 1 to 4 know value 1 only, so the array index is the dimension less one.
  const char* const single[] = {"D", "L", "S", "V"};
  for (unsigned d = 1; d <= 4; ++d) {
    EXPECT_STREQ(GetRatingText(d, 1), single[d - 1]);
    EXPECT_STREQ(GetRatingText(d, 2), "");
  }
  EXPECT_STREQ(GetRatingText(5, 1), "TV-Y");
  EXPECT_STREQ(GetRatingText(5, 2), "TV-Y7");
  EXPECT_STREQ(GetRatingText(6, 1), "FV");
  // A dimension or a value beyond the table also gives an empty string.
  EXPECT_STREQ(GetRatingText(8, 1), "");
  EXPECT_STREQ(GetRatingText(0, 9), "");
}

}  // namespace
