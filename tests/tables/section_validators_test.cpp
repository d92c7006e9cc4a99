// The checks in front of the handlers: built sections and the real reference sections (their
// values from the independent decodings beside them), whole and mutated, in one table.
#include "tables/sections/section_validators.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "tables/sections/get_bits.h"
#include "tables/sections/section_fields.h"
#include "tests/tables/fixture.h"
#include "tests/tables/section_encoders.h"

namespace {

using Validator = bool (*)(const uint8_t*, size_t);

// The fixture is read and split again on each call, so callers own what they get and can alter it
// freely.
std::vector<Bytes> Tables() { return SplitSections(ReadFixture("atsc-tables.bin")); }

// Keeps the fixture's order, which the tests rely on when they index the result: EIT [0] is the
// one without events and [1] the one with two. Callers index without a check, so the fixture must
// hold enough sections of that table.
std::vector<Bytes> WithTableId(uint8_t tableId) {
  std::vector<Bytes> out;
  for (const Bytes& s : Tables())
    if (s[0] == tableId) out.push_back(s);
  return out;
}

// Each program adds 4 bytes to 8 of header and 4 of CRC_32, so Pat(0) is 12 bytes with
// section_length 9 and Pat(1) is 16 with section_length 13.
Bytes Pat(int programs) {
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x0815);
  for (int i = 0; i < programs; ++i) *pat.programs.Add() = {uint16_t(i + 1), uint16_t(0x100 + i)};
  return EncodePat(pat);
}

// The first entry has table type 0x0000 and the later ones 0x0101, 0x0102 and so on, each on its
// own PID. The count comes from the same argument as the entries, so a built MGT is consistent
// until a case edits it.
Bytes Mgt(int tables, const Bytes& descriptors = {}) {
  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt);
  mgt.tables_defined = uint16_t(tables);
  for (int i = 0; i < tables; ++i)
    *mgt.tables.Add() = {uint16_t(i == 0 ? 0x0000 : 0x0100 + i), uint16_t(0x1D00 + i), 1, 100, descriptors};
  return EncodeMgt(mgt);
}

Bytes Vct(uint8_t tableId, int channels, const Bytes& descriptors = {}) {
  VctSection vct;
  vct.header = LongHeader(tableId);
  // The count is a field of its own beside the list. It is 8 bits wide, so more than 255 channels
  // would wrap it while the loop still added them all.
  vct.num_channels_in_section = uint8_t(channels);
  for (int i = 0; i < channels; ++i) {
    VctChannel* c = vct.channels.Add();
    c->minor_channel_number = uint16_t(i + 1);
    c->descriptors = descriptors;
  }
  return EncodeVct(vct);
}

// The default title is five zero bytes, so title_length is not zero and the walk over the events
// has to step across a title. The events share one start time and differ only in event_id.
Bytes Eit(int events, const Bytes& title = Bytes(5, 0)) {
  AtscEitSection eit;
  eit.header = LongHeader(kTableIdAtscEit, 3);
  eit.num_events_in_section = uint8_t(events);
  for (int i = 0; i < events; ++i) *eit.events.Add() = {uint16_t(i), 1000000, 0, 3600, title, {}};
  return EncodeAtscEit(eit);
}

// With no program_info the first stream entry starts at byte 12, which puts the low byte of its
// ES_info_length at 16. The cases that overrun the section edit that byte and byte 11, the low
// byte of program_info_length.
Bytes Pmt(const Bytes& programInfo, int streams) {
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt, 1);
  pmt.PCR_PID = 0x100;
  pmt.program_info = programInfo;
  for (int i = 0; i < streams; ++i) *pmt.streams.Add() = {0x02, 0x101, {}};
  return EncodePmt(pmt);
}

Bytes Stt() {
  SttSection stt;
  stt.header = LongHeader(kTableIdStt);
  stt.system_time = 1234;
  stt.GPS_UTC_offset = 18;
  return EncodeStt(stt);
}

// The low half of the id, 0x0012, is event 4 shifted left by two with the low bits 10 that mark an
// event's text; the high half is source 3. An empty message gives the shortest section, 17 bytes
// with section_length 14.
Bytes Ett(const Bytes& message) {
  EttSection ett;
  ett.header = LongHeader(kTableIdEtt);
  ett.ETM_id = 0x00030012;
  ett.extended_text_message = message;
  return EncodeEtt(ett);
}

// Works on its own copy, so one reference section can serve many cases. The CRC_32 is not computed
// again: eit0 is edited this way and still expected to pass, so the validators must not depend on
// the CRC matching.
Bytes With(Bytes s, size_t at, uint8_t value) {
  s[at] = value;
  return s;
}
Bytes Apply(Bytes s, const std::function<void(Bytes&)>& change) {
  change(s);
  return s;
}
// Takes bytes off the end, the CRC_32 first, and leaves section_length as it was. n must not
// exceed the size, or the subtraction wraps.
Bytes Cut(Bytes s, size_t n) {
  s.resize(s.size() - n);
  return s;
}
// section_length is 12 bits across two bytes. The high nibble of byte 1 is kept because it holds
// the syntax indicator, and losing that would get the section refused for another reason. Length
// 1021 (0x3FD) puts 3 in the low nibble and 0xFD in byte 2.
Bytes WithSectionLength(Bytes s, size_t sectionLength) {
  s[1] = uint8_t((s[1] & 0xF0) | (sectionLength >> 8 & 0x0F));
  s[2] = uint8_t(sectionLength);
  return s;
}
// One byte fewer, with section_length agreeing.
Bytes Shorter(const Bytes& s) { return WithSectionLength(Cut(s, 1), s.size() - 4); }
// Clears current_next_indicator, the lowest bit of byte 5, and leaves the version number in the
// bits above it.
Bytes NotCurrent(Bytes s) { return With(s, 5, s[5] & 0xFE); }
// Clears section_syntax_indicator, the top bit of byte 1; the length bits stay, so the delivered
// size still agrees.
Bytes NoSyntax(Bytes s) { return With(s, 1, s[1] & 0x7F); }

struct Case {
  const char* name;
  // A plain function pointer, so that the second loop can compare it to see which validator a case
  // uses.
  Validator check;
  Bytes section;
  bool expected;
};

TEST(SectionValidators, AcceptAndRefuse) {
  const Bytes mgt = WithTableId(0xC7)[0], vct = WithTableId(0xC8)[0], eit = WithTableId(0xCB)[1];
  const Bytes pat = SectionFromTs(ReadFixture("ffmpeg-two-programs.ts"), 0);
  const Bytes tvct = SectionFromTs(ReadFixture("pmt-vct.ts"), 0x1FFB);
  // 8 bytes of header, two programs of 4 bytes and the CRC_32.
  ASSERT_EQ(pat.size(), 20u);
  // Must stop the test here: a case below writes to byte 0 of this section, which an empty one
  // does not have.
  ASSERT_FALSE(tvct.empty());
  const Bytes eit0 = With(eit, 8, 0);  // the reference EIT says protocol_version 2
  // Offsets count from the start of the section. The first entry is at byte 10 in a VCT or EIT and
  // at 11 in an MGT, so 10 + 9 is the first event's title_length, 10 + 30 and 10 + 31 hold the
  // first channel's descriptors_length, and 11 + 9 and 11 + 10 the first table's. Each refused
  // case should break one rule and keep the others: where bytes are cut off, section_length is
  // usually set to match, so that the length check does not hide the rule being tested.
  const Case cases[] = {
      // Built sections.
      {"PAT one program", ValidatePat, Pat(1), true},
      {"PAT three programs", ValidatePat, Pat(3), true},
      {"PAT without programs", ValidatePat, Pat(0), true},
      {"PAT of section_length 5", ValidatePat, WithSectionLength(Cut(Pat(0), 4), 5), false},
      {"PAT wrong table_id", ValidatePat, With(Pat(1), 0, 0x02), false},
      {"PAT half a program", ValidatePat, Shorter(Pat(1)), false},
      {"MGT", ValidateMgt, Mgt(3), true},
      {"MGT with descriptors", ValidateMgt, Mgt(2, Bytes{0x80, 4, 0, 0, 0, 0}), true},
      {"MGT one table", ValidateMgt, Mgt(1), false},
      {"MGT not current", ValidateMgt, NotCurrent(Mgt(2)), false},
      {"MGT tables_defined past the CRC", ValidateMgt, With(Mgt(2), 10, 9), false},
      {"MGT with a byte left over", ValidateMgt, Apply(Mgt(2), [](Bytes& s) { s[s.size() - 5] = 0x01; }), false},
      {"TVCT", ValidateVct, Vct(0xC8, 2), true},
      {"CVCT with descriptors", ValidateVct, Vct(0xC9, 1, Bytes{0x80, 5, 0, 0, 0, 0, 0}), true},
      {"VCT wrong table", ValidateVct, Vct(0xCA, 1), false},
      {"VCT channel count past the CRC", ValidateVct, With(Vct(0xC8, 1), 9, 2), false},
      {"VCT descriptors past the CRC", ValidateVct, With(Vct(0xC8, 1), 10 + 31, 200), false},
      {"EIT", ValidateAtscEit, Eit(2), true},
      {"EIT without events", ValidateAtscEit, Eit(0), true},
      {"EIT second section", ValidateAtscEit, With(Eit(1), 6, 1), false},
      {"EIT multi-section", ValidateAtscEit, With(Eit(1), 7, 1), false},
      {"EIT title past the CRC", ValidateAtscEit, With(Eit(1), 10 + 9, 250), false},
      {"PMT", ValidatePmt, Pmt(Bytes{0x80, 1, 0}, 2), true},
      {"PMT program_info past the section", ValidatePmt, With(Pmt({}, 1), 11, 0x40), false},
      {"PMT stream entry past the CRC", ValidatePmt, With(Pmt({}, 1), 16, 0x09), false},
      {"STT", ValidateStt, Stt(), true},
      {"STT of section_length 16", ValidateStt, Shorter(Stt()), false},
      {"ETT without text", ValidateEtt, Ett({}), true},
      {"ETT of section_length 13", ValidateEtt, WithSectionLength(Cut(Ett({}), 1), 13), false},
      {"any table: delivered length differs", ValidateSectionLength, WithSectionLength(Pat(1), 20), false},
      {"any table: 2 bytes", ValidateSectionLength, Bytes{0x00, 0xB0}, false},
      // PSIP tables of another protocol_version or without section syntax.
      {"MGT protocol_version 1", ValidateMgt, With(Mgt(2), 8, 1), false},
      {"VCT protocol_version 1", ValidateVct, With(Vct(0xC8, 1), 8, 1), false},
      {"EIT protocol_version 1", ValidateAtscEit, With(Eit(1), 8, 1), false},
      {"STT protocol_version 1", ValidateStt, With(Stt(), 8, 1), false},
      {"ETT protocol_version 1", ValidateEtt, With(Ett({}), 8, 1), false},
      {"MGT without section syntax", ValidateMgt, NoSyntax(Mgt(2)), false},
      {"VCT without section syntax", ValidateVct, NoSyntax(Vct(0xC8, 1)), false},
      {"EIT without section syntax", ValidateAtscEit, NoSyntax(Eit(1)), false},
      {"STT without section syntax", ValidateStt, NoSyntax(Stt()), false},
      {"ETT without section syntax", ValidateEtt, NoSyntax(Ett({})), false},
      {"PAT without section syntax", ValidatePat, NoSyntax(pat), false},

      // The reference sections: each passes its own check and no other.
      {"reference MGT (11 table types)", ValidateMgt, mgt, true},
      {"reference MGT without table types", ValidateMgt, WithTableId(0xC7)[1], false},
      {"reference TVCT", ValidateVct, vct, true},
      {"reference EIT without events", ValidateAtscEit, WithTableId(0xCB)[0], true},
      {"reference EIT as sent (protocol_version 2)", ValidateAtscEit, eit, false},
      {"reference EIT with protocol_version 0", ValidateAtscEit, eit0, true},
      {"ffmpeg PAT", ValidatePat, pat, true},
      {"TVCT of pmt-vct.ts", ValidateVct, tvct, true},
      {"the same as a CVCT", ValidateVct, With(tvct, 0, 0xC9), true},
      {"MGT as a VCT", ValidateVct, mgt, false},
      {"VCT as an EIT", ValidateAtscEit, vct, false},
      {"EIT as a PAT", ValidatePat, eit0, false},

      // Mutations of the reference sections.
      {"MGT not current", ValidateMgt, NotCurrent(mgt), false},
      {"MGT section 1", ValidateMgt, Apply(mgt, [](Bytes& s) { s[6] = s[7] = 1; }), false},
      {"MGT last section 1", ValidateMgt, With(mgt, 7, 1), false},
      {"MGT one table", ValidateMgt, Apply(mgt, [](Bytes& s) { s[9] = 0, s[10] = 1; }), false},
      {"MGT 371 tables", ValidateMgt, Apply(mgt, [](Bytes& s) { s[9] = 0x01, s[10] = 0x73; }), false},
      {"MGT 12 tables where 11 fit", ValidateMgt, With(mgt, 10, 12), false},
      {"MGT first entry's descriptors past the CRC", ValidateMgt,
       Apply(mgt, [](Bytes& s) { s[11 + 9] = 0x0F, s[11 + 10] = 0xFF; }), false},
      {"TVCT not current", ValidateVct, NotCurrent(vct), false},
      {"TVCT last section before this one", ValidateVct, Apply(vct, [](Bytes& s) { s[6] = 2, s[7] = 1; }), false},
      {"TVCT as table 0xC7", ValidateVct, With(vct, 0, 0xC7), false},
      {"TVCT 255 channels where 4 fit", ValidateVct, With(vct, 9, 255), false},
      {"TVCT first channel's descriptors past the CRC", ValidateVct, With(vct, 10 + 30, vct[10 + 30] | 0x03), false},
      {"EIT not current", ValidateAtscEit, NotCurrent(eit0), false},
      {"EIT section 1 of 1", ValidateAtscEit, Apply(eit0, [](Bytes& s) { s[6] = s[7] = 1; }), false},
      {"EIT last section 1", ValidateAtscEit, With(eit0, 7, 1), false},
      {"EIT as table 0xCC", ValidateAtscEit, With(eit0, 0, 0xCC), false},
      {"EIT a third event", ValidateAtscEit, With(eit0, 9, 3), false},
      {"EIT first title past the CRC", ValidateAtscEit, With(eit0, 10 + 9, 0xFF), false},
      // The last event ends with three 3-byte descriptors right before the CRC_32.
      {"EIT last event's descriptors one byte into the CRC", ValidateAtscEit,
       Apply(eit0, [](Bytes& s) { s[s.size() - 4 - 9 - 1] += 1; }), false},
      {"PAT as table 0x02", ValidatePat, With(pat, 0, 0x02), false},
      {"PAT last section before this one", ValidatePat, With(pat, 6, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.section.data(), c.section.size()), c.expected) << c.name;

  // Every section that passes is refused when its delivered length or its section_length
  // disagrees with its bytes.
  for (const Case& c : cases) {
    // A section that is already refused would prove nothing when altered further.
    if (!c.expected || c.check == ValidateSectionLength) continue;
    const Bytes& s = c.section;
    // The missing byte is still in the buffer, so only comparing the given size with
    // section_length can refuse this.
    EXPECT_FALSE(c.check(s.data(), s.size() - 1)) << c.name << ": delivered one byte short";
    // section_length ends in the third byte, so two bytes are too few even to read it.
    EXPECT_FALSE(c.check(s.data(), 2)) << c.name << ": 2 bytes";
    Bytes longer = s;
    longer.push_back(0);
    EXPECT_FALSE(c.check(longer.data(), longer.size())) << c.name << ": one byte more";
    // The STT's descriptors and the ETT's message run to the CRC_32: nothing is left over there.
    if (c.check == ValidateStt || c.check == ValidateEtt) continue;
    // Now section_length agrees with the longer buffer and the length check is satisfied. The
    // CRC_32 is taken to be the last four bytes, so one byte is left between the last entry and
    // it. Pat(1) becomes 17 bytes with section_length 14, leaving 5 bytes for programs of 4.
    Bytes padded = WithSectionLength(longer, longer.size() - 3);
    EXPECT_FALSE(c.check(padded.data(), padded.size())) << c.name << ": one byte left over";
  }
}

TEST(SectionValidators, PatLengths) {
  // A PAT of section_length n: header, (n - 9) / 4 programs, CRC.
  auto pat = [](size_t sectionLength) {
    // section_length does not count the first three bytes. Zeros already give table_id 0, section
    // 0 of 0 and programs of zeros, so only the two bytes set below are needed. The length must be
    // at least 3 for byte 5 to exist.
    Bytes s(sectionLength + 3, 0);
    s = WithSectionLength(s, sectionLength);
    s[1] |= 0x80;
    // Version 0 with current_next_indicator set; without that bit the section would not be in
    // force.
    s[5] = 0xC1;
    return s;
  };
  // 9 is the shortest valid length, 5 bytes of header and 4 of CRC_32. 10 and 12 leave part of a
  // program. 1017 and 1021 hold 252 and 253 whole programs; 1025 would hold 254 and divides evenly
  // too, so it is refused for its size alone.
  const struct {
    size_t sectionLength;
    bool valid;
  } cases[] = {{4, false},  {5, false}, {8, false},   {9, true},    {10, false},
               {12, false}, {13, true}, {1017, true}, {1021, true}, {1025, false}};
  for (const auto& c : cases) {
    Bytes s = pat(c.sectionLength);
    EXPECT_EQ(ValidatePat(s.data(), s.size()), c.valid) << c.sectionLength;
  }
}

TEST(SectionFields, AgreeWithTheReferenceDecoding) {
  const Bytes eit = WithTableId(0xCB)[1];
  // Events follow the 8 header bytes, protocol_version and the event count. The getters take a
  // pointer to the event, not to the section.
  const uint8_t* first = &eit[10];
  EXPECT_EQ(GetAtscEventId(first), 0x3BCD);
  EXPECT_EQ(GetAtscEventDuration(first), 3600u);
  // The start is in GPS seconds: 1253666472 + 315964800 = 1569631272. No leap seconds are taken
  // off, so the STT's offset plays no part here. The sum is made in 64 bits so that it cannot
  // wrap.
  EXPECT_EQ(GetAtscEventStart(first) + uint64_t(kGpsUnixOffset), 1569631272u);  // 2019-09-28 00:41:12
  // An event is 10 bytes up to and including title_length, the title, 2 bytes of
  // descriptors_length and the descriptors. The length follows the title, so its position depends
  // on first[9]; the mask drops the four reserved bits. A 5-byte title and 9 bytes of descriptors
  // would put the next event 12 + 5 + 9 = 26 bytes on.
  const uint8_t* second = first + 12 + first[9] + (((first[10 + first[9]] & 0x0F) << 8) | first[11 + first[9]]);
  EXPECT_EQ(GetAtscEventId(second), 0x1698);
  EXPECT_EQ(GetAtscEventDuration(second), 1800u);
  EXPECT_EQ(GetAtscEventStart(second) + uint64_t(kGpsUnixOffset), 1569674574u);  // 2019-09-28 12:42:54

  // Unlike the event getters, this one takes the start of the whole section.
  EXPECT_EQ(GetSttGpsUtcOffset(WithTableId(0xCD)[0].data()), 12);

  // The last two bytes, 0xF456, carry other flags in the top four bits. Those are set here so that
  // a getter that failed to mask them would return 0xF456 instead of 0x456.
  const uint8_t dvbEvent[12] = {0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0x56};
  EXPECT_EQ(GetDvbEventId(dvbEvent), 0xABCD);
  EXPECT_EQ(GetDvbDescriptorsLoopLength(dvbEvent), 0x456);
}

TEST(GetBits, FieldsOfTheFfmpegPat) {
  const Bytes pat = SectionFromTs(ReadFixture("ffmpeg-two-programs.ts"), 0);
  ASSERT_EQ(pat.size(), 20u);  // two programs
  // ffprobe: program 1 on PMT PID 4096, program 2 on 4097.
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 8 * 8, 16), 1u);
  // GetBits takes the buffer size in bytes but the offset and width in bits. The PID is the low 13
  // bits of bytes 10 and 11, so three reserved bits are skipped.
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 10 * 8 + 3, 13), 4096u);
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 12 * 8, 16), 2u);
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 14 * 8 + 3, 13), 4097u);
  // The low nibble of byte 1 and all of byte 2, here 20 - 3 = 17.
  EXPECT_EQ(GetBits(pat.data(), pat.size(), 12, 12), pat.size() - 3);  // section_length
}

// Widths of 1 to 32 bits are read, most significant bit first. A width of 0 or 33, or a field that
// ends past the buffer, gives 0. A caller cannot tell that from a field that really is 0, such as
// the last bit of 0x9A at offset 39, so it has to check sizes itself.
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

  // A field in the last byte of a heap block reads that byte alone (the sanitizers see any more).
  auto* last = new uint8_t[1]{0xA5};
  // EXPECT rather than ASSERT, so that a failure does not return before the block is freed.
  EXPECT_EQ(GetBits(last, 1, 4, 4), 0x5u);
  EXPECT_EQ(GetBits(last, 1, 0, 8), 0xA5u);
  // The field starts inside the buffer but needs 12 bits of the 8 there; it gives 0, not the four
  // bits that exist.
  EXPECT_EQ(GetBits(last, 1, 4, 8), 0u);  // past the buffer
  delete[] last;
  // Bits 4 to 35 touch all five bytes, so a 32-bit accumulator would lose the top nibble, the 2.
  EXPECT_EQ(GetBits(data, sizeof data, 4, 32), 0x23456789u);
}

}  // namespace
