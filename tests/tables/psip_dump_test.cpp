// "PSIP.txt" byte for byte for one section of each printer, against a committed golden file.
#include "tables/names/psip_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tables/fixture.h"
#include "tests/tables/section_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void FakeLocalTime(char* out, size_t capacity, uint32_t t) { snprintf(out, capacity, "local(%u)", t); }
void FakeGpsTime(char* out, size_t capacity, uint32_t t) { snprintf(out, capacity, "gps(%u)", t); }
// DVB texts as Latin-1 bytes, selector bytes below 0x20 dropped.
size_t FakeDvbText(char16_t* dest, size_t capacity, const uint8_t* text, size_t count) {
  if (capacity == 0) return 0;
  size_t n = 0;
  for (size_t i = 0; i < count && n + 1 < capacity; ++i)
    if (text[i] >= 0x20) dest[n++] = text[i];
  dest[n] = 0;
  return n + 1;
}
const PsipDumpServices kServices = {FakeLocalTime, FakeGpsTime, FakeDvbText};

Bytes Section(SectionBuilder b) { return b.Build(); }

// One section for each printer, with the descriptors the dump spells out.
std::vector<std::pair<uint16_t, Bytes>> GoldenSections() {
  std::vector<std::pair<uint16_t, Bytes>> s;
  SectionBuilder pat;
  pat.tableId = 0x00;
  pat.extension = 0x1FE1;
  pat.version = 3;
  pat.U16(0).U16(0xE010).U16(3).U16(0xE030);
  s.emplace_back(0x0000, Section(pat));

  SectionBuilder pmt;
  pmt.tableId = 0x02;
  pmt.extension = 3;
  pmt.U16(0xE031).U16(0xF006).Bytes({0x09, 0x04, 0x0B, 0x00, 0xE1, 0x23});  // CA_descriptor
  pmt.Bytes({0x02}).U16(0xE031).U16(0xF003).Bytes({0x02, 0x01, 0x44});
  pmt.Bytes({0x81}).U16(0xE034).U16(0xF000);
  s.emplace_back(0x0030, Section(pmt));

  SectionBuilder sdt;
  sdt.tableId = 0x42;
  sdt.extension = 0x0001;
  sdt.U16(0x2000).Bytes({0xFF});
  sdt.U16(0x0101).Bytes({0xFD, 0x80, 0x0E});
  sdt.Bytes({0x48, 0x0C, 0x01, 0x03, 'B', 'B', 'C', 0x06, 0x05, 'O', 'n', 'e', 'H', 'D'});
  s.emplace_back(0x0011, Section(sdt));

  SectionBuilder eit;
  eit.tableId = 0x4E;
  eit.extension = 0x0101;
  eit.U16(0x0001).U16(0x2000).Bytes({0, 0x4E});
  eit.U16(0x1234).U16(0xDCE1).Bytes({0x12, 0x30, 0x00}).Bytes({0x01, 0x30, 0x00}).U16(0x8010);
  eit.Bytes({0x4D, 0x0E, 'e', 'n', 'g', 0x04, 'N', 'e', 'w', 's', 0x05, 'T', 'o', 'd', 'a', 'y'});
  s.emplace_back(0x0012, Section(eit));

  SectionBuilder nit;  // SCTE 65 carrier definitions: 2 carriers from 57 MHz, 6 MHz apart
  nit.tableId = 0xC2;
  nit.longForm = false;
  nit.Bytes({0, 1, 1, 0x01});
  nit.Bytes({2, 0x80, 6000000 / 125000, 0x80 | (57000000 / 125000) >> 8, (57000000 / 125000) & 0xFF, 0});
  s.emplace_back(0x1FFC, Section(nit));

  SectionBuilder svct;  // SCTE 65 virtual channel map with one record
  svct.tableId = 0xC4;
  svct.longForm = false;
  svct.Bytes({0, 0x00, 0x00, 0x07, 0x00, 0x00, 0, 0, 0, 0, 1});
  svct.Bytes({0x00, 0x2A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x02});
  s.emplace_back(0x1FFC, Section(svct));

  SectionBuilder mgt;
  mgt.tableId = 0xC7;
  mgt.version = 12;
  mgt.Bytes({0}).U16(4);
  mgt.U16(0x0000).U16(0xFFFB).Bytes({0xE0 | 11}).U32(218).U16(0xF000);
  mgt.U16(0x0004).U16(0xFE80).Bytes({0xE0 | 10}).U32(68).U16(0xF000);
  mgt.U16(0x0105).U16(0xFD05).Bytes({0xE0 | 10}).U32(1423).U16(0xF000);
  mgt.U16(0x0301).U16(0xFFFB).Bytes({0xE0 | 0}).U32(979).U16(0xF000);
  mgt.U16(0xF000);
  s.emplace_back(0x1FFB, Section(mgt));

  for (uint8_t tableId : {uint8_t(0xC8), uint8_t(0xC9)}) {
    SectionBuilder vct;
    vct.tableId = tableId;
    vct.extension = 0x1FE1;
    vct.version = 11;
    vct.Bytes({0, 1});
    for (char c : std::string("KULX\0\0\0", 7)) vct.U16(uint8_t(c));
    vct.Bytes({0xF0, 0x28, 0x01, 0x04}).U32(0).U16(0x1FE1).U16(3).Bytes({0x5C, 0xC2}).U16(1).U16(0xFC00 | 23);
    vct.Bytes({0xA0, 0x04, 0, 0, 0, 0});  // an extended channel name with no strings
    vct.Bytes({0xA1, 0x0F, 0xE0, 0x31, 2});
    vct.Bytes({0x02, 0xE0, 0x31, 0, 0, 0});
    vct.Bytes({0x81, 0xE0, 0x34, 'e', 'n', 'g'});
    vct.U16(0xFC00);
    s.emplace_back(0x1FFB, Section(vct));
  }

  SectionBuilder atscEit;
  atscEit.tableId = 0xCB;
  atscEit.extension = 0x0001;
  atscEit.Bytes({0, 1});
  atscEit.U16(0xC000 | 0x1698).U32(1253709774).Bytes({0xD0, 0x07, 0x08});
  atscEit.Bytes({14, 1, 'e', 'n', 'g', 1, 0, 0, 6, 'T', 'i', 't', 'l', 'e', '!'});
  atscEit.U16(0xF000 | 5).Bytes({0x86, 0x01, 0x00, 0x87, 0x00});
  s.emplace_back(0x1D05, Section(atscEit));

  SectionBuilder rrt;  // no printer of its own: the header only
  rrt.tableId = 0xCA;
  rrt.extension = 0xFF01;
  rrt.Bytes({0, 0});
  s.emplace_back(0x1FFB, Section(rrt));
  return s;
}

class PsipDump : public ::testing::Test {
 protected:
  void TearDown() override { ClearSectionStore(); }
};

TEST_F(PsipDump, EveryPrinterMatchesTheGoldenFile) {
  for (auto& [pid, section] : GoldenSections())
    ASSERT_TRUE(StoreSection(section.data(), section.size(), 4, 0, 30, pid));
  Bytes other = GoldenSections()[0].second;
  ASSERT_TRUE(StoreSection(other.data(), other.size(), 2, 1, 12, 0));  // another channel: its own header line
  std::string text = FormatPsipDump(SectionStore, kServices);
  std::string golden = ReadFixtureText("psip-golden.txt");
  if (text != golden) {
    std::FILE* f = std::fopen("psip-actual.txt", "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(text, golden) << "the output is in psip-actual.txt in the test's folder";
}

TEST_F(PsipDump, EdgeCasesOfTheDescriptorPrinters) {
  std::string out;
  SectionBuilder pat;  // no programs
  pat.tableId = 0x00;
  Bytes empty = pat.Build();
  FormatSection(out, empty.data(), empty.size(), kServices);
  EXPECT_EQ(out, "    PAT TSID=0x0000 Ver=0 current=1 Section=1/1\n      program_count=0\n");

  // A service_location_descriptor of length 8 prints nothing; a short CA_descriptor neither.
  SectionBuilder pmt;
  pmt.tableId = 0x02;
  pmt.U16(0xE031).U16(0xF000 | 14).Bytes({0xA1, 8, 0, 0, 0, 0, 0, 0, 0, 0}).Bytes({0x09, 2, 0, 0});
  Bytes p = pmt.Build();
  out.clear();
  FormatSection(out, p.data(), p.size(), kServices);
  EXPECT_EQ(out, "    PMT TIDE=0x0000 Ver=0 current=1 Section=1/1\n      program_number = 0\n      PCR PID = 0x0031\n");

  // A descriptor that runs past its loop ends the loop; an elementary stream entry past the CRC
  // is not printed.
  SectionBuilder cut;
  cut.tableId = 0x02;
  cut.U16(0xE031).U16(0xF000 | 3).Bytes({0x0A, 9, 'e'}).Bytes({0x02, 0xE0});
  Bytes c = cut.Build();
  out.clear();
  FormatSection(out, c.data(), c.size(), kServices);
  EXPECT_EQ(out, "    PMT TIDE=0x0000 Ver=0 current=1 Section=1/1\n      program_number = 0\n      PCR PID = 0x0031\n");
}

}  // namespace
