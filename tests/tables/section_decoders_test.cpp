// The section decoders against real sections and their independent decodings (the .txt files
// beside the fixtures, made by another toolkit and by ffprobe), and round trips through the
// test builders.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/service_descriptor.h"
#include "tables/text/multiple_string.h"
#include "tests/tables/fixture.h"
#include "tests/tables/section_encoders.h"

namespace {

// Keeps the sections in the order of the capture, so index 0 or 1 here pairs with block 0 or 1 of
// the same table in the oracle's text. The callers index the result directly, so the fixture has
// to hold that many sections of the table. They get copies and may patch bytes in them.
std::vector<Bytes> Reference(uint8_t tableId) {
  std::vector<Bytes> out;
  for (const Bytes& s : SplitSections(ReadFixture("atsc-tables.bin")))
    if (s[0] == tableId) out.push_back(s);
  return out;
}

// The text of the oracle's block that starts with `title` (a "* NAME" line), up to the next one.
std::string OracleBlock(const std::string& file, const std::string& title, int index = 0) {
  const std::string text = ReadFixtureText(file);
  size_t at = 0;
  // The search runs index + 1 times. Stepping one past a match keeps the next search from finding
  // the same block again. A title that does not occur that often gives an empty string, in which
  // Matches finds nothing.
  for (int i = 0; i <= index; ++i) {
    at = text.find("* " + title, at);
    if (at == std::string::npos) return {};
    if (i < index) ++at;
  }
  // The next title counts only at the start of a line. The last block has none after it and runs
  // to the end of the text.
  size_t end = text.find("\n* ", at + 1);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every match of `pattern` in `text`, each as its groups.
std::vector<std::vector<std::string>> Matches(const std::string& text, const char* pattern) {
  std::vector<std::vector<std::string>> out;
  const std::regex re(pattern);
  // The iterator refers to both `text` and `re`, so both have to outlive the loop. In these
  // patterns `.` does not match a line break: a pattern that spans lines spells out \n or uses
  // [\s\S].
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    std::vector<std::string> groups;
    // Group 0 is the whole match, so the callers' index 0 is the pattern's first parenthesis.
    for (size_t g = 1; g < it->size(); ++g) groups.push_back((*it)[g].str());
    out.push_back(groups);
  }
  return out;
}

// "YYYY/MM/DD hh:mm:ss" UTC as Unix seconds (days from the civil date, proleptic Gregorian).
int64_t UnixSeconds(const std::string& utc) {
  int y, m, d, hh, mm, ss;
  // A text without all six numbers gives -1.
  if (std::sscanf(utc.c_str(), "%d/%d/%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss) != 6) return -1;
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  const int era = y / 400, yoe = y - era * 400;
  // The month term gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May. For 1970/01/01 the year is 1969, era 4, yoe 369 and doy 306, so the sum is 584388 +
  // 134685 + 92 - 3 + 306 - 719468 = 0 days.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t days = int64_t(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return days * 86400 + hh * 3600 + mm * 60 + ss;
}

// Base 0 takes the radix from the text, so "0x1FFB" is read as hex and "218" as decimal by the
// same call. A text that does not start with a number throws and so fails the test.
unsigned Number(const std::string& s) { return unsigned(std::stoul(s, nullptr, 0)); }

// Narrows each unit to one char, which is right for ASCII only. All n units are kept, zeros too,
// so a short_name of 7 units equals only a string of seven characters.
std::string Ascii(const char16_t* units, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char(units[i]));
  return s;
}

std::string Text(std::span<const uint8_t> structure) {
  char16_t out[256];
  MultipleStringStructure text;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
  // functions.
  EXPECT_TRUE(DecodeMultipleStringStructure(structure, text));
  size_t n = DecodeMultipleString(out, 256, text);
  // The count is one more than the length of the text: "Title" gives 6, and the last unit is left
  // out.
  return Ascii(out, n - 1);
}

TEST(SectionDecoders, MgtAgreesWithTheReferenceDecoding) {
  MgtSection mgt;
  // A named copy, not a temporary: the decoded descriptor loops point into these bytes.
  const Bytes s = Reference(kTableIdMgt)[0];
  ASSERT_TRUE(DecodeMgt(s.data(), s.size(), mgt));
  const std::string oracle = OracleBlock("atsc-tables.txt", "MGT");
  EXPECT_EQ(Matches(oracle, R"(Version: (\d+), sections)")[0][0], std::to_string(mgt.header.version_number));
  // Type, PID, version and size come from two neighbouring lines of the text, so one match is one
  // table entry.
  auto tables =
      Matches(oracle, R"(Table type: .* \((0x[0-9A-F]+)\)\n\s+PID: (0x[0-9A-F]+) .*, version: (\d+), size: (\d+))");
  // Both counts are asserted before the loop, so that a missing entry stops the test instead of
  // being indexed.
  ASSERT_EQ(tables.size(), 11u);
  ASSERT_EQ(mgt.tables.size(), tables.size());
  // tables_defined is a field of its own in the section, checked apart from the number of entries
  // decoded.
  EXPECT_EQ(mgt.tables_defined, 11);
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(mgt.tables[i].table_type, Number(tables[i][0])) << i;
    EXPECT_EQ(mgt.tables[i].table_type_PID, Number(tables[i][1])) << i;
    EXPECT_EQ(mgt.tables[i].table_type_version_number, Number(tables[i][2])) << i;
    EXPECT_EQ(mgt.tables[i].number_bytes, Number(tables[i][3])) << i;
  }
  // The second MGT has no tables but 27 global descriptors, which the loop walks whole.
  const Bytes second = Reference(kTableIdMgt)[1];
  // Decodes into the struct that still holds the first MGT's 11 tables, so the next check also
  // shows that a decode clears the old entries.
  ASSERT_TRUE(DecodeMgt(second.data(), second.size(), mgt));
  EXPECT_TRUE(mgt.tables.empty());
  DescriptorLoop loop(mgt.descriptors);
  Descriptor d;
  size_t count = 0;
  while (loop.Next(d)) ++count;
  // Next also returns false after a fault, and a cut descriptor is counted like a whole one. Only
  // Ok tells that the walk reached the end properly.
  EXPECT_TRUE(loop.Ok());
  EXPECT_EQ(count, Matches(OracleBlock("atsc-tables.txt", "MGT", 1), R"(- Descriptor \d+:)").size());
}

TEST(SectionDecoders, VctsAgreeWithTheReferenceDecodings) {
  for (const char* file : {"atsc-tables.txt", "pmt-vct.txt"}) {
    // The first letter of the file name picks the source: the dumped sections for
    // "atsc-tables.txt", otherwise the section on PID 0x1FFB of the transport stream.
    const Bytes s = file[0] == 'a' ? Reference(kTableIdTvct)[0] : SectionFromTs(ReadFixture("pmt-vct.ts"), 0x1FFB);
    VctSection vct;
    ASSERT_TRUE(DecodeVct(s.data(), s.size(), vct)) << file;
    const std::string oracle = OracleBlock(file, "TVCT");
    EXPECT_EQ(Number(Matches(oracle, R"(Transport stream id: (0x[0-9A-F]+))")[0][0]), vct.transport_stream_id);
    // The first piece needs the `re` delimiter, because the quoted name puts )" inside the pattern
    // and that would end a plain raw string. The pieces join into one pattern of 11 groups, read
    // below as o[0] to o[10].
    auto channels = Matches(oracle, R"re(Channel (\d+)\.(\d+), short name: "(.*)"\n.*frequency: (\d+)\n)re"
                                    R"(\s+TS id: (0x[0-9A-F]+) .*program number: (0x[0-9A-F]+) .*\n)"
                                    R"(\s+ETM location: (\d), access controlled: (\w+)\n)"
                                    R"(\s+Hidden: (\w+), hide guide: (\w+)\n)"
                                    R"(.*source id: (0x[0-9A-F]+))");
    ASSERT_EQ(channels.size(), 4u) << file;
    ASSERT_EQ(vct.channels.size(), 4u) << file;
    for (size_t i = 0; i < channels.size(); ++i) {
      const VctChannel& c = vct.channels[i];
      const auto& o = channels[i];
      EXPECT_EQ(c.major_channel_number, Number(o[0]));
      EXPECT_EQ(c.minor_channel_number, Number(o[1]));
      EXPECT_EQ(Ascii(c.short_name, 7), o[2]);
      EXPECT_EQ(c.carrier_frequency, Number(o[3]));
      EXPECT_EQ(c.channel_TSID, Number(o[4]));
      EXPECT_EQ(c.program_number, Number(o[5]));
      EXPECT_EQ(c.ETM_location, Number(o[6]));
      // The oracle prints flags as words; whatever is not "yes" counts as false.
      EXPECT_EQ(c.access_controlled, o[7] == "yes");
      EXPECT_EQ(c.hidden, o[8] == "yes");
      EXPECT_EQ(c.hide_guide, o[9] == "yes");
      EXPECT_EQ(c.source_id, Number(o[10]));
      // The pattern does not capture modulation and service type, so these two are held against
      // fixed values for all channels.
      EXPECT_EQ(c.modulation_mode, 0x04);  // "ATSC 8-VSB"
      EXPECT_EQ(c.service_type, 0x02);     // "ATSC Digital Television"
    }
  }
}

TEST(SectionDecoders, SttEttAndEitAgreeWithTheReferenceDecoding) {
  const std::string stt = OracleBlock("atsc-tables.txt", "STT");
  SttSection time;
  const Bytes s = Reference(kTableIdStt)[0];
  ASSERT_TRUE(DecodeStt(s.data(), s.size(), time));
  auto fields = Matches(stt, R"(System time: (0x[0-9A-F]+) .*GPS-UTC offset: (0x[0-9A-F]+))");
  // Compared as the raw GPS count in hex, with no conversion to a calendar time.
  EXPECT_EQ(time.system_time, Number(fields[0][0]));
  EXPECT_EQ(time.GPS_UTC_offset, Number(fields[0][1]));

  // The ETTs: the second says protocol_version 1 and is refused as it is.
  std::vector<Bytes> etts = Reference(kTableIdEtt);
  ASSERT_EQ(etts.size(), 2u);
  EttSection ett;
  // The refusal is checked before the byte is patched, since the same section has to decode
  // afterwards.
  EXPECT_FALSE(DecodeEtt(etts[1].data(), etts[1].size(), ett));
  // Byte 8 is the first after the long header (3 bytes up to section_length, then 5), which is
  // where protocol_version stands. The CRC_32 is not recomputed, so the decode below works only as
  // long as DecodeEtt leaves that check to others.
  etts[1][8] = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(DecodeEtt(etts[i].data(), etts[i].size(), ett)) << i;
    // [\s\S]* carries the match over the lines between the two ids, which `.` could not do.
    auto o = Matches(OracleBlock("atsc-tables.txt", "ETT", i),
                     R"(ETT table id extension: (0x[0-9A-F]+)[\s\S]*ETM id: (0x[0-9A-F]+))");
    EXPECT_EQ(ett.ETT_table_id_extension, Number(o[0][0]));
    EXPECT_EQ(ett.ETM_id, Number(o[0][1]));
  }
  // `ett` still holds the second section here, the last one the loop decoded.
  EXPECT_EQ(Text(ett.extended_text_message), "Extended English Text");

  // The EIT with events says protocol_version 2: the same with 0.
  Bytes eitBytes = Reference(kTableIdAtscEit)[1];
  AtscEitSection eit;
  EXPECT_FALSE(DecodeAtscEit(eitBytes.data(), eitBytes.size(), eit));
  // Patched like the ETT above: protocol_version is cleared and the CRC_32 stays as it was.
  eitBytes[8] = 0;
  ASSERT_TRUE(DecodeAtscEit(eitBytes.data(), eitBytes.size(), eit));
  const std::string oracle = OracleBlock("atsc-tables.txt", "EIT", 1);
  EXPECT_EQ(eit.source_id, Number(Matches(oracle, R"(Source Id: (0x[0-9A-F]+))")[0][0]));
  auto events =
      Matches(oracle, R"(Event Id: (0x[0-9A-F]+).*\n\s+Start UTC: (.*)\n\s+ETM location: (\d)\n\s+Duration: (\d+))");
  ASSERT_EQ(events.size(), 2u);
  ASSERT_EQ(eit.events.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(eit.events[i].event_id, Number(events[i][0]));
    // start_time counts seconds from the GPS epoch, so the offset moves it to Unix time; the sum
    // is made in 64 bits. The STT's GPS_UTC_offset is not applied: the plain sum has to equal the
    // time the oracle prints.
    EXPECT_EQ(eit.events[i].start_time + int64_t(kGpsUnixOffset), UnixSeconds(events[i][1])) << events[i][1];
    EXPECT_EQ(eit.events[i].ETM_location, Number(events[i][2]));
    EXPECT_EQ(eit.events[i].length_in_seconds, Number(events[i][3]));
  }
  // One event without a title and one with: an absent title is an empty span, which must not be
  // passed on to Text.
  EXPECT_TRUE(eit.events[0].title_text.empty());
  EXPECT_EQ(Text(eit.events[1].title_text), "English title");
}

TEST(SectionDecoders, PmtAgreesWithTheReferenceDecoding) {
  const Bytes s = SectionFromTs(ReadFixture("pmt-vct.ts"), 0x30);
  PmtSection pmt;
  ASSERT_TRUE(DecodePmt(s.data(), s.size(), pmt));
  // CheckPmt is a validator separate from the decoder, and a real section has to pass both.
  EXPECT_TRUE(CheckPmt(pmt));
  const std::string oracle = OracleBlock("pmt-vct.txt", "PMT");
  auto program = Matches(oracle, R"(Program: (0x[0-9A-F]+) .*PCR PID: (0x[0-9A-F]+))");
  EXPECT_EQ(pmt.program_number, Number(program[0][0]));
  EXPECT_EQ(pmt.PCR_PID, Number(program[0][1]));
  auto streams = Matches(oracle, R"(Elementary stream: type (0x[0-9A-F]+) .*PID: (0x[0-9A-F]+))");
  // Also guards the direct use of streams[0] and streams[1] further down, as long as the oracle
  // lists two streams.
  ASSERT_EQ(pmt.streams.size(), streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(pmt.streams[i].stream_type, Number(streams[i][0]));
    EXPECT_EQ(pmt.streams[i].elementary_PID, Number(streams[i][1]));
  }
  // Descriptor counts: one in the program loop, 2 and 4 in the streams' loops.
  const size_t expected[] = {1, 2, 4};
  std::span<const uint8_t> loops[] = {pmt.program_info, pmt.streams[0].descriptors, pmt.streams[1].descriptors};
  for (size_t i = 0; i < 3; ++i) {
    DescriptorLoop loop(loops[i]);
    Descriptor d;
    // Whole() adds 1 for a complete descriptor and 0 for a cut one, so a cut one would show up as
    // a count too low.
    size_t n = 0;
    while (loop.Next(d)) n += d.Whole();
    EXPECT_TRUE(loop.Ok());
    EXPECT_EQ(n, expected[i]) << i;
  }
}

// The PAT, PMTs and SDT of a stream ffmpeg made, against what ffprobe says of it.
TEST(SectionDecoders, FfmpegPatPmtAndSdtAgreeWithFfprobe) {
  const Bytes ts = ReadFixture("ffmpeg-two-programs.ts");
  const std::string probe = ReadFixtureText("ffmpeg-two-programs.txt");
  // Relies on the order of ffprobe's lines: the program number, one line that is skipped, then the
  // PMT and PCR PIDs.
  auto programs = Matches(probe, R"(program_num=(\d+)\n.*\npmt_pid=(\d+)\npcr_pid=(\d+))");
  ASSERT_EQ(programs.size(), 2u);

  // PID 0 is where MPEG-2 systems puts the PAT.
  const Bytes patBytes = SectionFromTs(ts, 0);
  PatSection pat;
  ASSERT_TRUE(DecodePat(patBytes.data(), patBytes.size(), pat));
  ASSERT_EQ(pat.programs.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pat.programs[i].program_number, Number(programs[i][0]));
    EXPECT_EQ(pat.programs[i].PID, Number(programs[i][1]));
    // The PMT is looked up by the PID from the decoded PAT, not by ffprobe's, so the test follows
    // the same path as a receiver.
    const Bytes pmtBytes = SectionFromTs(ts, pat.programs[i].PID);
    PmtSection pmt;
    ASSERT_TRUE(DecodePmt(pmtBytes.data(), pmtBytes.size(), pmt));
    EXPECT_EQ(pmt.program_number, pat.programs[i].program_number);
    EXPECT_EQ(pmt.PCR_PID, Number(programs[i][2]));
  }
  // Program 1 has video and audio, program 2 the same video only.
  auto streams = Matches(probe, R"(codec_name=\w+\ncodec_type=(\w+)\nid=(0x[0-9a-f]+))");
  // A lower bound is enough, because only the first two matches are read.
  ASSERT_GE(streams.size(), 2u);
  // Decoded again because the structs of the loop above are gone, along with the bytes they point
  // into.
  PmtSection first;
  const Bytes firstBytes = SectionFromTs(ts, pat.programs[0].PID);
  ASSERT_TRUE(DecodePmt(firstBytes.data(), firstBytes.size(), first));
  ASSERT_EQ(first.streams.size(), 2u);
  EXPECT_EQ(streams[0][0], "video");
  EXPECT_EQ(first.streams[0].elementary_PID, Number(streams[0][1]));
  EXPECT_EQ(first.streams[0].stream_type, 0x02);  // MPEG-2 video
  EXPECT_EQ(streams[1][0], "audio");
  EXPECT_EQ(first.streams[1].elementary_PID, Number(streams[1][1]));
  EXPECT_EQ(first.streams[1].stream_type, 0x03);  // MPEG-1 audio

  // PID 0x11 is the one DVB assigns to the SDT.
  const Bytes sdtBytes = SectionFromTs(ts, 0x11);
  SdtSection sdt;
  ASSERT_TRUE(DecodeSdt(sdtBytes.data(), sdtBytes.size(), sdt));
  EXPECT_TRUE(CheckSdt(sdt));
  auto names = Matches(probe, R"(TAG:service_name=(\w+)\nTAG:service_provider=(\w+))");
  ASSERT_EQ(sdt.services.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // In DVB a service_id equals the program_number of the same service in the PAT. The index
    // pairing also needs both tables to list the programs in the same order.
    EXPECT_EQ(sdt.services[i].service_id, pat.programs[i].program_number);
    DescriptorLoop loop(sdt.services[i].descriptors);
    Descriptor d;
    // The service descriptor is expected first in the loop; one that stood later would fail here.
    ASSERT_TRUE(loop.Next(d));
    ASSERT_EQ(d.descriptor_tag, kServiceDescriptorTag);
    ServiceDescriptor service;
    ASSERT_TRUE(DecodeServiceDescriptor(d.data, service));
    EXPECT_EQ(std::string(service.service_name.begin(), service.service_name.end()), names[i][0]);
    EXPECT_EQ(std::string(service.service_provider_name.begin(), service.service_provider_name.end()), names[i][1]);
  }
}

// Writes a section into `bytes`, decodes it and writes the decoded struct again: the same bytes
// both times. The decoded struct's loops point into `bytes`.
template <typename Section>
Section RoundTrip(const Section& section, Bytes (*encode)(const Section&),
                  bool (*decode)(const uint8_t*, size_t, Section&), Bytes& bytes) {
  // The caller owns the bytes so that the loops of the returned struct stay valid after this
  // function returns.
  bytes = encode(section);
  Section back;
  EXPECT_TRUE(decode(bytes.data(), bytes.size(), back));
  // Comparing bytes covers every field the builder writes, with no need to compare structs. A
  // mistake made alike in builder and decoder would pass, which is why the tests also read chosen
  // fields back.
  EXPECT_EQ(encode(back), bytes);
  return back;
}

// What a builder writes decodes to the struct it was given: writing the decoded struct again
// gives the same bytes, and the fields read back.
TEST(SectionDecoders, RoundTripsThroughTheBuilders) {
  // Two whole descriptors, tag 0x80 with 2 bytes of data and tag 0x0A with 4, so 10 bytes in all.
  const Bytes loop = {0x80, 2, 0xAA, 0xBB, 0x0A, 4, 'e', 'n', 'g', 0};
  const Bytes title = PlainMultipleString("Title");

  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1234, 7);
  pat.header.section_number = 1;
  pat.header.last_section_number = 2;
  *pat.programs.Add() = {0, 0x10};
  *pat.programs.Add() = {0xFFFF, 0x1FFE};
  // Shared by all the round trips below. Each call overwrites it, so the loops of a decoded struct
  // can be read only until the next RoundTrip.
  Bytes bytes;
  const PatSection patBack = RoundTrip(pat, EncodePat, DecodePat, bytes);
  EXPECT_EQ(patBack.transport_stream_id, 0x1234);
  EXPECT_EQ(patBack.header.version_number, 7);
  EXPECT_EQ(patBack.header.last_section_number, 2);
  // 0x1FFE needs 12 of the PID's 13 bits, so a mask that is too narrow would show.
  EXPECT_EQ(patBack.programs[1].PID, 0x1FFE);

  PmtSection pmt;
  // 31 is the largest value of the 5-bit version_number, as 0x1FFF is of the 13-bit PCR_PID.
  pmt.header = LongHeader(kTableIdPmt, 5, 31);
  pmt.PCR_PID = 0x1FFF;
  pmt.program_info = loop;
  *pmt.streams.Add() = {0x1B, 0x44, loop};
  *pmt.streams.Add() = {0x81, 0x45, {}};
  const PmtSection pmtBack = RoundTrip(pmt, EncodePmt, DecodePmt, bytes);
  EXPECT_EQ(pmtBack.streams[0].descriptors.size(), loop.size());
  EXPECT_EQ(pmtBack.PCR_PID, 0x1FFF);

  SdtSection sdt;
  sdt.header = LongHeader(kTableIdSdtOther, 9);
  sdt.original_network_id = 0x2000;
  // EncodeSdt writes this byte from the struct, unlike the reserved bits that it fills with ones
  // itself.
  sdt.reserved_future_use = 0xFF;
  *sdt.services.Add() = {0x101, true, false, 4, true, loop};
  const SdtSection sdtBack = RoundTrip(sdt, EncodeSdt, DecodeSdt, bytes);
  EXPECT_EQ(sdtBack.services[0].running_status, 4);
  EXPECT_TRUE(sdtBack.services[0].EIT_schedule_flag);

  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt, 0, 12);
  // EncodeMgt writes this as given and does not count the list, so it has to be kept equal to the
  // number of tables added. The channel and event counts below work the same way.
  mgt.tables_defined = 2;
  *mgt.tables.Add() = {kMgtTerrestrialVctCurrent, kPidAtscBase, 3, 218, {}};
  *mgt.tables.Add() = {0x0105, 0x1D05, 31, 0xFFFFFFFF, loop};
  mgt.descriptors = loop;
  const MgtSection mgtBack = RoundTrip(mgt, EncodeMgt, DecodeMgt, bytes);
  EXPECT_EQ(mgtBack.tables[1].number_bytes, 0xFFFFFFFFu);
  EXPECT_EQ(mgtBack.descriptors.size(), loop.size());

  // Both kinds of VCT share one struct and one builder and differ in two bits of each channel.
  for (uint8_t tableId : {kTableIdTvct, kTableIdCvct}) {
    VctSection vct;
    vct.header = LongHeader(tableId, 0x1FE1, 11);
    vct.num_channels_in_section = 1;
    VctChannel c{};
    // Copies the seven characters without the literal's terminator; short_name has no room for
    // one.
    for (size_t i = 0; i < 7; ++i) c.short_name[i] = u"KQLN-DT"[i];
    c.major_channel_number = 0x3F5;
    c.minor_channel_number = 0x3FF;
    c.modulation_mode = 0x04;
    c.carrier_frequency = 0xFFFFFFFF;
    c.channel_TSID = 0xABCD;
    c.program_number = 3;
    c.ETM_location = 2;
    c.access_controlled = c.hide_guide = true;
    // Only the cable table has these two flags. In the terrestrial one EncodeVct writes ones in
    // their place, and the check on out_of_band shows that the decoder does not report those ones
    // as a flag.
    c.path_select = c.out_of_band = tableId == kTableIdCvct;
    c.service_type = 0x3F;
    c.source_id = 0x8001;
    c.descriptors = loop;
    *vct.channels.Add() = c;
    vct.additional_descriptors = loop;
    const VctSection vctBack = RoundTrip(vct, EncodeVct, DecodeVct, bytes);
    EXPECT_EQ(Ascii(vctBack.channels[0].short_name, 7), "KQLN-DT");
    EXPECT_EQ(vctBack.channels[0].major_channel_number, 0x3F5);
    EXPECT_EQ(vctBack.channels[0].minor_channel_number, 0x3FF);
    EXPECT_EQ(vctBack.channels[0].out_of_band, tableId == kTableIdCvct);
    EXPECT_EQ(vctBack.channels[0].service_type, 0x3F);
  }

  AtscEitSection eit;
  eit.header = LongHeader(kTableIdAtscEit, 0x8001, 4);
  eit.num_events_in_section = 2;
  *eit.events.Add() = {0x3FFF, 0xFFFFFFFF, 3, 0xFFFFF, title, loop};
  *eit.events.Add() = {1, 2, 0, 3, {}, {}};
  // The first event fills its 14-bit event_id and 20-bit length with ones; the second has neither
  // title nor descriptors and covers the zero lengths.
  const AtscEitSection eitBack = RoundTrip(eit, EncodeAtscEit, DecodeAtscEit, bytes);
  EXPECT_EQ(eitBack.events[0].event_id, 0x3FFF);
  EXPECT_EQ(eitBack.events[0].length_in_seconds, 0xFFFFFu);
  EXPECT_EQ(Text(eitBack.events[0].title_text), "Title");

  EttSection ett;
  ett.header = LongHeader(kTableIdEtt, 0x1234, 2);
  ett.ETM_id = 0x80010016;
  ett.extended_text_message = title;
  const EttSection ettBack = RoundTrip(ett, EncodeEtt, DecodeEtt, bytes);
  // The top bit is set, so an id passed through a signed 32-bit type would be at risk of changing.
  EXPECT_EQ(ettBack.ETM_id, 0x80010016u);

  SttSection stt;
  stt.header = LongHeader(kTableIdStt);
  stt.system_time = 1236854921;
  stt.GPS_UTC_offset = 18;
  stt.daylight_savings = 0x8315;
  stt.descriptors = loop;
  const SttSection sttBack = RoundTrip(stt, EncodeStt, DecodeStt, bytes);
  EXPECT_EQ(sttBack.daylight_savings, 0x8315);

  DvbEitSection dvb;
  dvb.header = LongHeader(kTableIdDvbEitActual, 0x0101, 9);
  dvb.transport_stream_id = 1;
  dvb.original_network_id = 0x2000;
  dvb.last_table_id = kTableIdDvbEitActual;
  *dvb.events.Add() = {0x1234, uint64_t(0xDCE1) << 24 | 0x123000, 0x013000, 4, true, loop};
  const DvbEitSection dvbBack = RoundTrip(dvb, EncodeDvbEit, DecodeDvbEit, bytes);
  // start_time is 40 bits: the date in the upper 16 and the time of day as six BCD digits in the
  // lower 24, so 0x123000 is 12:30:00. The date is widened to 64 bits before its shift by 24,
  // which would overflow an int.
  EXPECT_EQ(DvbStartDate(dvbBack.events[0].start_time), 0xDCE1);
  EXPECT_EQ(DvbStartTimeOfDay(dvbBack.events[0].start_time), 0x123000u);
}

// A decoder that meets a fault keeps what came before it: the entries whose fixed fields are
// all there, their loops cut to what is left.
TEST(SectionDecoders, AFaultKeepsWhatCameBefore) {
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt, 3);
  pmt.PCR_PID = 0x31;
  *pmt.streams.Add() = {0x02, 0x31, {}};
  *pmt.streams.Add() = {0x81, 0x34, {}};
  Bytes bytes = EncodePmt(pmt);
  // With no descriptors in the second stream, the last byte of the body, just before the 4 CRC
  // bytes, is the low byte of its ES_info_length. It goes from 0 to 9 while section_length stays
  // right.
  bytes[bytes.size() - 4 - 1] = 9;  // the second stream's ES_info_length runs into the CRC
  PmtSection back;
  EXPECT_FALSE(DecodePmt(bytes.data(), bytes.size(), back));
  // The second stream counts as well, since its five fixed bytes are all there.
  ASSERT_EQ(back.streams.size(), 2u);
  EXPECT_EQ(back.streams[1].elementary_PID, 0x34);
  // The length says 9, but nothing is left before the CRC_32, whose bytes must not be handed out
  // as descriptors.
  EXPECT_TRUE(back.streams[1].descriptors.empty());
  EXPECT_EQ(back.PCR_PID, 0x31);

  // A descriptor loop hands out a cut descriptor as such, then stops.
  const Bytes loop = {0x0A, 2, 'e', 'n', 0x87, 9, 1};
  DescriptorLoop descriptors(loop);
  Descriptor d;
  ASSERT_TRUE(descriptors.Next(d));
  EXPECT_TRUE(d.Whole());
  // Next still returns true for the cut descriptor, so a reader that needs complete data has to
  // ask Whole().
  ASSERT_TRUE(descriptors.Next(d));
  EXPECT_EQ(d.descriptor_tag, 0x87);
  EXPECT_FALSE(d.Whole());
  // The data is clipped to the one byte present, not the 9 announced.
  EXPECT_EQ(d.data.size(), 1u);
  EXPECT_FALSE(descriptors.Next(d));
  // Tells this end from a regular one, where Next returns false too.
  EXPECT_FALSE(descriptors.Ok());
}

}  // namespace
