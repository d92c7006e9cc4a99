// The validators and field readers on real sections: the reference ATSC tables and a transport
// stream made by ffmpeg, with the values their independent decodings give (the .txt files and
// ffprobe), then on mutations of those sections that each validator must refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "tables/sections/get_bits.h"
#include "tables/sections/section_fields.h"
#include "tables/sections/section_validators.h"
#include "tests/tables/fixture.h"

namespace {

using Section = std::vector<uint8_t>;
using Validator = bool (*)(const uint8_t*, size_t);

std::vector<Section> Tables() { return SplitSections(ReadFixture("atsc-tables.bin")); }

std::vector<Section> WithTableId(uint8_t tableId) {
  std::vector<Section> out;
  for (const Section& s : Tables())
    if (s[0] == tableId) out.push_back(s);
  return out;
}

bool Valid(Validator v, const Section& s) { return v(s.data(), s.size()); }

void SetSectionLength(Section& s, size_t sectionLength) {
  s[1] = uint8_t((s[1] & 0xF0) | (sectionLength >> 8 & 0x0F));
  s[2] = uint8_t(sectionLength);
}

TEST(SectionValidators, ReferenceSections) {
  std::vector<Section> mgts = WithTableId(0xC7), vcts = WithTableId(0xC8), eits = WithTableId(0xCB);
  ASSERT_EQ(mgts.size(), 2u);
  ASSERT_EQ(vcts.size(), 1u);
  ASSERT_EQ(eits.size(), 2u);
  EXPECT_TRUE(Valid(ValidateMgt, mgts[0]));   // 11 table types
  EXPECT_FALSE(Valid(ValidateMgt, mgts[1]));  // 0 table types: below the 2 an MGT needs
  EXPECT_TRUE(Valid(ValidateVct, vcts[0]));
  EXPECT_TRUE(Valid(ValidateAtscEit, eits[0]));  // no events: section_length 11
  EXPECT_TRUE(Valid(ValidateAtscEit, eits[1]));
  // Each validator refuses the other tables.
  EXPECT_FALSE(Valid(ValidateVct, mgts[0]));
  EXPECT_FALSE(Valid(ValidateAtscEit, vcts[0]));
  EXPECT_FALSE(Valid(ValidatePat, eits[1]));

  Section tvct = SectionFromTs(ReadFixture("pmt-vct.ts"), 0x1FFB);
  ASSERT_FALSE(tvct.empty());
  EXPECT_TRUE(Valid(ValidateVct, tvct));
  Section cvct = tvct;
  cvct[0] = 0xC9;
  EXPECT_TRUE(Valid(ValidateVct, cvct));
}

TEST(SectionValidators, MutationsAreRefused) {
  const Section mgt = WithTableId(0xC7)[0], vct = WithTableId(0xC8)[0], eit = WithTableId(0xCB)[1];
  const Section pat = SectionFromTs(ReadFixture("ffmpeg-two-programs.ts"), 0);
  ASSERT_TRUE(Valid(ValidatePat, pat));

  struct Mutation {
    const char* what;
    std::function<void(Section&)> apply;
  };
  const struct {
    const char* table;
    Validator validator;
    Section section;
    std::vector<Mutation> mutations;
  } cases[] = {
      {"MGT",
       ValidateMgt,
       mgt,
       {{"not current", [](Section& s) { s[5] &= 0xFE; }},
        {"section 1",
         [](Section& s) {
           s[6] = 1;
           s[7] = 1;
         }},
        {"last section 1", [](Section& s) { s[7] = 1; }},
        {"one table",
         [](Section& s) {
           s[9] = 0;
           s[10] = 1;
         }},
        {"371 tables",
         [](Section& s) {
           s[9] = 0x01;
           s[10] = 0x73;
         }},
        {"12 tables where 11 fit", [](Section& s) { s[10] = 12; }},
        {"first entry's descriptors past the CRC",
         [](Section& s) {
           s[11 + 9] = 0x0F;
           s[11 + 10] = 0xFF;
         }}}},
      {"TVCT",
       ValidateVct,
       vct,
       {{"not current", [](Section& s) { s[5] &= 0xFE; }},
        {"last section before this one",
         [](Section& s) {
           s[6] = 2;
           s[7] = 1;
         }},
        {"table_id 0xC7", [](Section& s) { s[0] = 0xC7; }},
        {"255 channels where 4 fit", [](Section& s) { s[9] = 255; }},
        {"first channel's descriptors past the CRC", [](Section& s) { s[10 + 30] |= 0x03; }}}},
      {"EIT",
       ValidateAtscEit,
       eit,
       {{"not current", [](Section& s) { s[5] &= 0xFE; }},
        {"section 1 of 1",
         [](Section& s) {
           s[6] = 1;
           s[7] = 1;
         }},
        {"last section 1", [](Section& s) { s[7] = 1; }},
        {"table_id 0xCC", [](Section& s) { s[0] = 0xCC; }},
        {"a third event", [](Section& s) { s[9] = 3; }},
        {"first title past the CRC", [](Section& s) { s[10 + 9] = 0xFF; }},
        // The last event ends with three 3-byte descriptors right before the CRC_32.
        {"last event's descriptors one byte into the CRC", [](Section& s) { s[s.size() - 4 - 9 - 1] += 1; }}}},
      {"PAT",
       ValidatePat,
       pat,
       {{"syntax indicator clear", [](Section& s) { s[1] &= 0x7F; }},
        {"table_id 0x02", [](Section& s) { s[0] = 0x02; }},
        {"last section before this one", [](Section& s) { s[6] = 1; }}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Valid(c.validator, c.section)) << c.table;
    // Lengths that disagree with section_length, and section_lengths out of range.
    EXPECT_FALSE(c.validator(c.section.data(), c.section.size() - 1)) << c.table;
    EXPECT_FALSE(c.validator(c.section.data(), 2)) << c.table;
    Section longer = c.section;
    longer.push_back(0);
    EXPECT_FALSE(Valid(c.validator, longer)) << c.table << " one byte more";
    for (const Mutation& m : c.mutations) {
      Section s = c.section;
      m.apply(s);
      EXPECT_FALSE(Valid(c.validator, s)) << c.table << ": " << m.what;
    }
  }
}

TEST(SectionValidators, PatLengths) {
  // A PAT of section_length n: header, (n - 9) / 4 programs, CRC.
  auto pat = [](size_t sectionLength) {
    Section s(sectionLength + 3, 0);
    s[0] = 0x00;
    SetSectionLength(s, sectionLength);
    s[1] |= 0x80;
    s[5] = 0xC1;
    return s;
  };
  const struct {
    size_t sectionLength;
    bool valid;
  } cases[] = {{4, false},  {5, false}, {8, false},   {9, true},    {10, false},
               {12, false}, {13, true}, {1017, true}, {1021, true}, {1025, false}};
  for (const auto& c : cases) EXPECT_EQ(Valid(ValidatePat, pat(c.sectionLength)), c.valid) << c.sectionLength;
}

TEST(SectionFields, AgreeWithTheReferenceDecoding) {
  const Section eit = WithTableId(0xCB)[1];
  const uint8_t* first = &eit[10];
  EXPECT_EQ(GetAtscEventId(first), 0x3BCD);
  EXPECT_EQ(GetAtscEventDuration(first), 3600u);
  EXPECT_EQ(GetAtscEventStart(first) + uint64_t(kGpsUnixOffset), 1569631272u);  // 2019-09-28 00:41:12
  const uint8_t* second = first + 12 + first[9] + (((first[10 + first[9]] & 0x0F) << 8) | first[11 + first[9]]);
  EXPECT_EQ(GetAtscEventId(second), 0x1698);
  EXPECT_EQ(GetAtscEventDuration(second), 1800u);
  EXPECT_EQ(GetAtscEventStart(second) + uint64_t(kGpsUnixOffset), 1569674574u);  // 2019-09-28 12:42:54

  EXPECT_EQ(GetSttGpsUtcOffset(WithTableId(0xCD)[0].data()), 12);

  const uint8_t dvbEvent[12] = {0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0x56};
  EXPECT_EQ(GetDvbEventId(dvbEvent), 0xABCD);
  EXPECT_EQ(GetDvbDescriptorsLoopLength(dvbEvent), 0x456);
}

TEST(GetBits, FieldsOfTheFfmpegPat) {
  const Section pat = SectionFromTs(ReadFixture("ffmpeg-two-programs.ts"), 0);
  ASSERT_EQ(pat.size(), 20u);  // two programs
  // ffprobe: program 1 on PMT PID 4096, program 2 on 4097.
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 8 * 8, 16), 1u);
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 10 * 8 + 3, 13), 4096u);
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 12 * 8, 16), 2u);
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 14 * 8 + 3, 13), 4097u);
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 12, 12), pat.size() - 3);  // section_length
}

TEST(GetBits, WidthsOffsetsAndEnds) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  const struct {
    size_t offset;
    unsigned width;
    uint32_t expected;
  } cases[] = {
      {0, 8, 0x12},        {4, 8, 0x23},        {0, 32, 0x12345678},
      {8, 32, 0x3456789A}, {7, 32, 0x1A2B3C4D},  // 33 bits wide with its offset: five bytes
      {39, 1, 0},          {38, 2, 2},          {0, 1, 0},
      {3, 1, 1},           {33, 8, 0},  // past the end
      {40, 1, 0},          {0, 0, 0},           {0, 33, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetBits(data, sizeof data, c.offset, c.width), c.expected) << c.offset << "/" << c.width;
}

}  // namespace
