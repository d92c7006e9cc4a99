// COFDM automatic through the byte the section store keys on: kept apart from the other modes
// and named in "PSIP.txt" (a single byte used to cut it to 0).
#include <gtest/gtest.h>

#include <string>

#include "common/modulation.h"
#include "tables/names/psip_dump.h"
#include "tables/sections/section_store.h"
#include "tests/tables/section_builder.h"

namespace {

void NoTime(char* out, size_t capacity, uint32_t) {
  if (capacity) out[0] = 0;
}
size_t NoText(char16_t* dest, size_t capacity, const uint8_t*, size_t) {
  if (capacity) dest[0] = 0;
  return 0;
}

TEST(ModulationByte, CofdmAutomaticKeepsItsNameInTheSectionStoreAndDump) {
  SectionBuilder pat;
  pat.tableId = 0x00;
  pat.extension = 0x0401;
  pat.U16(1).U16(0xE100);
  const std::vector<uint8_t> section = pat.Build();

  const int64_t automatic = SectionKey(section.data(), section.size(), kModulationCofdmAuto, 4, 30, 0);
  EXPECT_EQ(SectionKeyModulation(automatic), kModulationByteCofdmAuto);
  EXPECT_EQ(ModulationFromByte(SectionKeyModulation(automatic)), kModulationCofdmAuto);
  EXPECT_NE(automatic, SectionKey(section.data(), section.size(), 0, 4, 30, 0));
  EXPECT_NE(automatic, SectionKey(section.data(), section.size(), kModulationCofdmQpsk, 4, 30, 0));

  ASSERT_TRUE(StoreSection(section.data(), section.size(), kModulationCofdmAuto, 4, 30, 0));
  const std::string text = FormatPsipDump(SectionStore, {NoTime, NoTime, NoText});
  ClearSectionStore();
  EXPECT_EQ(text.substr(0, text.find('\n')), "COFDM:AUTO Antenna EU 30");
}

}  // namespace
