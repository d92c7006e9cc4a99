// "PSIP.txt" byte for byte for one section of each printer, against a committed golden file.
#include "tables/names/psip_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tables/fixture.h"
#include "tests/tables/section_builder.h"
#include "tests/tables/section_encoders.h"

namespace {

// The time fakes print the raw number, so the golden text depends on neither zone nor clock and
// shows which of the two services a printer called.
void FakeLocalTime(char* out, size_t capacity, uint32_t t) { snprintf(out, capacity, "local(%u)", t); }
void FakeGpsTime(char* out, size_t capacity, uint32_t t) { snprintf(out, capacity, "gps(%u)", t); }
// DVB texts as Latin-1 bytes, selector bytes below 0x20 dropped.
size_t FakeDvbText(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
  // With no capacity there is no room even for the terminator, so dest must stay untouched.
  if (capacity == 0) return 0;
  size_t n = 0;
  // The test on n + 1 keeps one place free for the terminator.
  for (size_t i = 0; i < count && n + 1 < capacity; ++i)
    if (text[i] >= 0x20) dest[n++] = text[i];
  dest[n] = 0;
  // The returned count includes the terminator.
  return n + 1;
}
// The first two members have the same signature, so swapping them would still compile; the golden
// text would then differ.
const PsipDumpServices kServices = {FakeLocalTime, FakeGpsTime, FakeDvbText};

// One section for each printer, with the descriptors the dump spells out.
std::vector<std::pair<uint16_t, Bytes>> GoldenSections() {
  // Each section is paired with the PID it is stored under. The PAT has to stay first, because the
  // golden test takes element 0 to store it again for a second channel.
  std::vector<std::pair<uint16_t, Bytes>> s;
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1FE1, 3);
  *pat.programs.Add() = {0, 0x10};
  *pat.programs.Add() = {3, 0x30};
  s.emplace_back(0x0000, EncodePat(pat));

  // CA_descriptor: tag 9, length 4, system id 0x0B00, then a PID below three reserved bits: 0xE123
  // & 0x1FFF is 0x0123.
  static const Bytes caDescriptor = {0x09, 0x04, 0x0B, 0x00, 0xE1, 0x23};
  static const Bytes videoStream = {0x02, 0x01, 0x44};
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt, 3);
  pmt.PCR_PID = 0x31;
  pmt.program_info = caDescriptor;
  *pmt.streams.Add() = {0x02, 0x31, videoStream};
  *pmt.streams.Add() = {0x81, 0x34, {}};
  s.emplace_back(0x0030, EncodePmt(pmt));

  // Length 0x0C covers the service type, provider "QLN" with its length byte, and a name of six
  // bytes. The name starts with the selector byte 0x05, which FakeDvbText drops, leaving "OneHD".
  static const Bytes service = {0x48, 0x0C, 0x01, 0x03, 'Q', 'L', 'N', 0x06, 0x05, 'O', 'n', 'e', 'H', 'D'};
  SdtSection sdt;
  sdt.header = LongHeader(kTableIdSdtActual, 0x0001);
  sdt.original_network_id = 0x2000;
  sdt.reserved_future_use = 0xFF;
  *sdt.services.Add() = {0x0101, false, true, 4, false, service};
  s.emplace_back(0x0011, EncodeSdt(sdt));

  // Length 0x0E is 3 for the language, 1 + 4 for the name and 1 + 5 for the text. Changing a
  // string means changing its own length byte and this one.
  static const Bytes shortEvent = {0x4D, 0x0E, 'e', 'n', 'g', 0x04, 'N', 'e', 'w', 's', 0x05, 'T', 'o', 'd', 'a', 'y'};
  DvbEitSection eit;
  eit.header = LongHeader(kTableIdDvbEitActual, 0x0101);
  eit.transport_stream_id = 0x0001;
  eit.original_network_id = 0x2000;
  // The event's start is a 16-bit Modified Julian Date above six BCD digits, so 0x123000 is
  // 12:30:00; the duration 0x013000 is 1:30:00 in the same form.
  eit.last_table_id = kTableIdDvbEitActual;
  *eit.events.Add() = {0x1234, uint64_t(0xDCE1) << 24 | 0x123000, 0x013000, 4, false, shortEvent};
  s.emplace_back(0x0012, EncodeDvbEit(eit));

  SectionBuilder nit;  // SCTE 65 carrier definitions: 2 carriers from 57 MHz, 6 MHz apart
  nit.tableId = 0xC2;
  // The short form leaves out the five header bytes from the table_id_extension to
  // last_section_number, so the body follows section_length directly.
  nit.longForm = false;
  nit.Bytes({0, 1, 1, 0x01});
  // Frequencies count in units of 125 kHz: the spacing is 48 and the first carrier 456, or 0x1C8,
  // split into 0x81 (its top bits with 0x80 set) and 0xC8.
  nit.Bytes({2, 0x80, 6000000 / 125000, 0x80 | (57000000 / 125000) >> 8, (57000000 / 125000) & 0xFF, 0});
  s.emplace_back(0x1FFC, nit.Build());

  SectionBuilder svct;  // SCTE 65 virtual channel map with one record
  svct.tableId = 0xC4;
  svct.longForm = false;
  svct.Bytes({0, 0x00, 0x00, 0x07, 0x00, 0x00, 0, 0, 0, 0, 1});
  svct.Bytes({0x00, 0x2A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x02});
  s.emplace_back(0x1FFC, svct.Build());

  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt, 0, 12);
  // Has to agree with the number of entries added below.
  mgt.tables_defined = 4;
  *mgt.tables.Add() = {kMgtTerrestrialVctCurrent, kPidAtscBase, 11, 218, {}};
  *mgt.tables.Add() = {kMgtChannelEtt, 0x1E80, 10, 68, {}};
  *mgt.tables.Add() = {0x0105, 0x1D05, 10, 1423, {}};
  *mgt.tables.Add() = {0x0301, kPidAtscBase, 0, 979, {}};
  s.emplace_back(0x1FFB, EncodeMgt(mgt));

  // The service location's length 0x0F is 2 bytes of PCR PID, 1 byte of element count and two
  // elements of 6 bytes each.
  static const Bytes channelDescriptors = {0xA0, 0x04, 0,    0,    0,   0,  // an extended channel name with no strings
                                           0xA1, 0x0F, 0xE0, 0x31, 2,   0x02,
                                           0xE0, 0x31, 0,    0,    0,          // service location: PCR, video
                                           0x81, 0xE0, 0x34, 'e',  'n', 'g'};  // and audio
  // The same channel goes into a terrestrial and a cable table, so both table ids pass through the
  // dump.
  for (uint8_t tableId : {kTableIdTvct, kTableIdCvct}) {
    VctSection vct;
    vct.header = LongHeader(tableId, 0x1FE1, 11);
    vct.num_channels_in_section = 1;
    VctChannel c{};
    // Copies four characters; the rest of the name stays zero from the value initialization of c.
    for (size_t i = 0; i < 4; ++i) c.short_name[i] = u"KULX"[i];
    c.major_channel_number = 10;
    c.minor_channel_number = 1;
    c.modulation_mode = 0x04;
    c.channel_TSID = 0x1FE1;
    c.program_number = 3;
    c.ETM_location = 1;
    c.hidden = c.path_select = c.out_of_band = true;
    c.service_type = 0x02;
    c.source_id = 1;
    c.descriptors = channelDescriptors;
    *vct.channels.Add() = c;
    s.emplace_back(0x1FFB, EncodeVct(vct));
  }

  // A multiple string structure: one string, language "eng", one segment, no compression, mode 0,
  // then six bytes of text.
  static const Bytes title = {1, 'e', 'n', 'g', 1, 0, 0, 6, 'T', 'i', 't', 'l', 'e', '!'};
  static const Bytes eventDescriptors = {0x86, 0x01, 0x00, 0x87, 0x00};
  AtscEitSection atscEit;
  atscEit.header = LongHeader(kTableIdAtscEit, 0x0001);
  atscEit.num_events_in_section = 1;
  *atscEit.events.Add() = {0x1698, 1253709774, 1, 1800, title, eventDescriptors};
  s.emplace_back(0x1D05, EncodeAtscEit(atscEit));

  SectionBuilder rrt;  // no printer of its own: the header only
  rrt.tableId = 0xCA;
  rrt.extension = 0xFF01;
  rrt.Bytes({0, 0});
  s.emplace_back(0x1FFB, rrt.Build());
  return s;
}

class PsipDump : public ::testing::Test {
 protected:
  // The section store is global, so what one test stores would appear in the next test's dump.
  void TearDown() override { ClearSectionStore(); }
};

TEST_F(PsipDump, EveryPrinterMatchesTheGoldenFile) {
  for (auto& [pid, section] : GoldenSections())
    ASSERT_TRUE(StoreSection(section.data(), section.size(), 4, 0, 30, pid));
  Bytes other = GoldenSections()[0].second;
  ASSERT_TRUE(StoreSection(other.data(), other.size(), 2, 1, 12, 0));  // another channel: its own header line
  std::string text = FormatPsipDump(SectionStore, kServices);
  std::string golden = ReadFixtureText("psip-golden.txt");
  // Only a mismatch writes the actual text, in binary, so it can be compared with the golden file
  // byte for byte.
  if (text != golden) {
    std::FILE* f = std::fopen("psip-actual.txt", "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(text, golden) << "the output is in psip-actual.txt in the test's folder";
}

// Passes sections straight to FormatSection without the store; the string is emptied between calls
// so that each comparison covers one section.
TEST_F(PsipDump, EdgeCasesOfTheDescriptorPrinters) {
  std::string out;
  PatSection pat;  // no programs
  pat.header = LongHeader(kTableIdPat);
  Bytes empty = EncodePat(pat);
  FormatSection(out, empty.data(), empty.size(), kServices);
  EXPECT_EQ(out, "    PAT TSID=0x0000 Ver=0 current=1 Section=1/1\n      program_count=0\n");

  // A service_location_descriptor of length 8 prints nothing; a short CA_descriptor neither.
  const Bytes programInfo = {0xA1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 2, 0, 0};
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt);
  pmt.PCR_PID = 0x31;
  pmt.program_info = programInfo;
  Bytes p = EncodePmt(pmt);
  out.clear();
  FormatSection(out, p.data(), p.size(), kServices);
  EXPECT_EQ(out, "    PMT TIDE=0x0000 Ver=0 current=1 Section=1/1\n      program_number = 0\n      PCR PID = 0x0031\n");

  // A descriptor that runs past its loop ends the loop; an elementary stream entry past the CRC
  // is not printed (bytes as a broken multiplexer might send them).
  SectionBuilder cut;
  cut.tableId = 0x02;
  // The program info loop is 3 bytes long, but its descriptor claims 9 bytes of content and has 1.
  // The stream entry after it has only 2 of its 5 fixed bytes before the CRC.
  cut.U16(0xE031).U16(0xF000 | 3).Bytes({0x0A, 9, 'e'}).Bytes({0x02, 0xE0});
  Bytes c = cut.Build();
  out.clear();
  FormatSection(out, c.data(), c.size(), kServices);
  // Section numbers count from 0 in the table and from 1 in the dump, so 0 of 0 prints as 1/1.
  EXPECT_EQ(out, "    PMT TIDE=0x0000 Ver=0 current=1 Section=1/1\n      program_number = 0\n      PCR PID = 0x0031\n");
}

}  // namespace
