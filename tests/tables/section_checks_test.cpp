/*
 * Builds small table sections, alters single bytes or lengths, and checks which ones the
 * validators accept. The builder functions return well-formed sections; With, Cut and
 * WithSectionLength each take a copy and change one aspect of it, and a table of cases pairs the
 * results with a validator and its expected answer. Separate tests cover the minimum lengths of
 * two tables and the bit reader.
 */
#include "tables/sections/section_validators.h"

#include <gtest/gtest.h>

#include <functional>

#include "tables/sections/get_bits.h"
#include "tests/tables/section_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each program takes 4 bytes: its number, then a PID below three reserved one bits. Program 1 gets
// PID 0x100.
Bytes Pat(int programs) {
  SectionBuilder b;
  b.tableId = 0x00;
  b.extension = 0x0815;
  for (int i = 0; i < programs; ++i) b.U16(unsigned(i + 1)).U16(0xE000u | unsigned(0x100 + i));
  return b.Build();
}

// Each table entry takes 11 bytes plus its descriptors. The body is filled up to 31 bytes at the
// end, so a section with one table is as long as one with two and the case that refuses it turns
// on the count, not the size.
Bytes Mgt(int tables, int descriptorLength = 0) {
  SectionBuilder b;
  b.tableId = 0xC7;
  b.Bytes({0}).U16(unsigned(tables));
  for (int i = 0; i < tables; ++i) {
    b.U16(unsigned(i == 0 ? 0x0000 : 0x0100 + i)).U16(0xE000u | unsigned(0x1D00 + i)).Bytes({0xE0 | 1}).U32(100);
    b.U16(0xF000u | unsigned(descriptorLength));
    for (int d = 0; d < descriptorLength; ++d) b.Bytes({0});
  }
  b.U16(0xF000);  // descriptors_length
  while (b.body.size() < 31) b.Bytes({0});
  return b.Build();
}

// A channel is 30 zero bytes, a 10-bit descriptor length below six reserved bits, and the
// descriptors.
Bytes Vct(uint8_t tableId, int channels, int descriptorsLength = 0) {
  SectionBuilder b;
  b.tableId = tableId;
  b.Bytes({0, uint8_t(channels)});
  for (int i = 0; i < channels; ++i) {
    for (int k = 0; k < 30; ++k) b.Bytes({0});
    b.U16(0xFC00u | unsigned(descriptorsLength));
    for (int d = 0; d < descriptorsLength; ++d) b.Bytes({0});
  }
  b.U16(0xFC00);
  return b.Build();
}

// An event takes 12 bytes plus its title. The bytes 0x0E, 0x10 give a duration of 3600 seconds.
Bytes Eit(int events, int titleLength = 5) {
  SectionBuilder b;
  b.tableId = 0xCB;
  b.extension = 3;
  b.Bytes({0, uint8_t(events)});
  for (int i = 0; i < events; ++i) {
    b.U16(0xC000u | unsigned(i)).U32(1000000).Bytes({0xC0, 0x0E, 0x10}).Bytes({uint8_t(titleLength)});
    for (int t = 0; t < titleLength; ++t) b.Bytes({0});
    b.U16(0xF000);
  }
  return b.Build();
}

// Program info is filled with zero bytes; each stream entry takes 5 bytes and has no descriptors.
Bytes Pmt(int programInfo, int streams) {
  SectionBuilder b;
  b.tableId = 0x02;
  b.extension = 1;
  b.U16(0xE100).U16(0xF000u | unsigned(programInfo));
  for (int i = 0; i < programInfo; ++i) b.Bytes({0});
  for (int i = 0; i < streams; ++i) b.Bytes({0x02}).U16(0xE101).U16(0xF000);
  return b.Build();
}

// Takes the section by value, so the caller's copy stays as it was. The CRC bytes are not computed
// again.
Bytes With(Bytes s, size_t at, uint8_t value) {
  s[at] = value;
  return s;
}
// Drops bytes from the end and leaves section_length as it was, so the two no longer agree; n must
// not exceed the size.
Bytes Cut(Bytes s, size_t n) {
  s.resize(s.size() - n);
  return s;
}
// Replaces the 12-bit length and keeps the four flag bits above it.
Bytes WithSectionLength(Bytes s, size_t sectionLength) {
  s[1] = uint8_t((s[1] & 0xF0) | (sectionLength >> 8 & 0x0F));
  s[2] = uint8_t(sectionLength);
  return s;
}

struct Case {
  const char* name;
  std::function<bool(const uint8_t*, size_t)> check;
  Bytes section;
  bool expected;
};

TEST(SectionValidators, AcceptAndRefuse) {
  Bytes pat1 = Pat(1);
  Bytes notCurrentMgt = Mgt(2);
  // Clears bit 0 of byte 5, the current_next_indicator.
  notCurrentMgt[5] &= 0xFE;
  Bytes multiSectionEit = Eit(1);
  // Byte 7 is last_section_number, so this is section 0 of two.
  multiSectionEit[7] = 1;
  // Offsets count from the table_id, with the body starting at 8. In an EIT the first event starts
  // at 10 and its title length is 9 bytes further on; in a VCT the low byte of the first
  // descriptor length is at 10 + 31. The PAT of section_length 5 has 8 bytes, so its length is
  // consistent, but it has no room for a CRC.
  const Case cases[] = {
      {"PAT one program", ValidatePat, pat1, true},
      {"PAT three programs", ValidatePat, Pat(3), true},
      {"PAT without programs", ValidatePat, Pat(0), true},
      {"PAT of section_length 5", ValidatePat, WithSectionLength(Cut(Pat(0), 4), 5), false},
      {"PAT cut short", ValidatePat, Cut(pat1, 1), false},
      {"PAT wrong table_id", ValidatePat, With(pat1, 0, 0x02), false},
      {"PAT last_section_number below section_number", ValidatePat, With(pat1, 6, 1), false},
      {"PAT without section syntax", ValidatePat, With(pat1, 1, pat1[1] & 0x7F), false},
      {"MGT", ValidateMgt, Mgt(3), true},
      {"MGT with descriptors", ValidateMgt, Mgt(2, 6), true},
      {"MGT one table", ValidateMgt, Mgt(1), false},
      {"MGT not current", ValidateMgt, notCurrentMgt, false},
      {"MGT tables_defined past the CRC", ValidateMgt, With(Mgt(2), 10, 9), false},
      {"TVCT", ValidateVct, Vct(0xC8, 2), true},
      {"CVCT with descriptors", ValidateVct, Vct(0xC9, 1, 7), true},
      {"VCT wrong table", ValidateVct, Vct(0xCA, 1), false},
      {"VCT channel count past the CRC", ValidateVct, With(Vct(0xC8, 1), 9, 2), false},
      {"VCT descriptors past the CRC", ValidateVct, With(Vct(0xC8, 1), 10 + 31, 200), false},
      {"EIT", ValidateAtscEit, Eit(2), true},
      {"EIT without events", ValidateAtscEit, Eit(0), true},
      {"EIT second section", ValidateAtscEit, With(Eit(1), 6, 1), false},
      {"EIT multi-section", ValidateAtscEit, multiSectionEit, false},
      {"EIT title past the CRC", ValidateAtscEit, With(Eit(1), 10 + 9, 250), false},
      {"PMT", ValidatePmt, Pmt(3, 2), true},
      {"PMT program_info past the section", ValidatePmt, With(Pmt(0, 1), 11, 0x40), false},
      {"PMT stream entry past the CRC", ValidatePmt, With(Pmt(0, 1), 16, 0x09), false},
      {"any table: delivered length differs", ValidateSectionLength, WithSectionLength(pat1, 20), false},
      {"any table: 2 bytes", ValidateSectionLength, Bytes{0x00, 0xB0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.section.data(), c.section.size()), c.expected) << c.name;
}

TEST(SectionValidators, SystemTimeAndExtendedTextMinimumLengths) {
  SectionBuilder stt;
  stt.tableId = 0xCD;
  stt.Bytes({0}).U32(1234).Bytes({18, 0, 0});  // protocol, system_time, offset, daylight_savings
  Bytes s = stt.Build();
  EXPECT_EQ(SectionLength(s.data()), 17u);
  EXPECT_TRUE(ValidateStt(s.data(), s.size()));
  // The cut and the new length agree with each other, so the section falls short only of the
  // minimum: 8 body bytes, 5 of header and 4 of CRC make 17.
  Bytes shortStt = WithSectionLength(Cut(s, 1), 16);
  EXPECT_FALSE(ValidateStt(shortStt.data(), shortStt.size()));

  SectionBuilder ett;
  ett.tableId = 0xCC;
  ett.Bytes({0}).U32(0x00030012);  // protocol_version, ETM_id; text empty
  Bytes e = ett.Build();
  EXPECT_EQ(SectionLength(e.data()), 14u);
  EXPECT_TRUE(ValidateEtt(e.data(), e.size()));
  // The same for the ETT, whose minimum is 5 + 5 + 4, or 14, with an empty text.
  Bytes shortEtt = WithSectionLength(Cut(e, 1), 13);
  EXPECT_FALSE(ValidateEtt(shortEtt.data(), shortEtt.size()));
}

TEST(SectionFields, GetBitsReadsOnlyTheFieldsBytes) {
  const uint8_t bytes[] = {0xC1, 0x23, 0x12, 0x34, 0x56};
  // Arguments are the first bit and the number of bits. Skipping 4 bits and taking 32 touches five
  // bytes: the low half of 0xC1 up to the high half of 0x56.
  EXPECT_EQ(GetBits(bytes, sizeof bytes, 4, 32), 0x12312345u);
  // A field in the last byte of a heap block reads that byte alone (the sanitizers see any more).
  auto* last = new uint8_t[1]{0xA5};
  EXPECT_EQ(GetBits(last, 1, 4, 4), 0x5u);
  EXPECT_EQ(GetBits(last, 1, 0, 8), 0xA5u);
  // Bits 4 to 11 would need a second byte, so the result is 0 instead of a partial value.
  EXPECT_EQ(GetBits(last, 1, 4, 8), 0u);  // past the buffer
  delete[] last;
}

}  // namespace
