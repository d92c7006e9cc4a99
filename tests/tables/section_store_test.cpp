#include "tables/sections/section_store.h"

#include <gtest/gtest.h>

#include "tests/tables/section_builder.h"
#include "tests/tables/section_encoders.h"

namespace {

class SectionStoreTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearSectionStore(); }
  static size_t Count() {
    size_t n = 0;
    SortedList<SectionNode>::Walk walk(SectionStore);
    while (walk.TakeNext()) ++n;
    return n;
  }
  static std::vector<uint8_t> Pat(uint16_t tsid, uint8_t version) {
    PatSection pat;
    pat.header = LongHeader(kTableIdPat, tsid, version);
    *pat.programs.Add() = {1, 0x100};
    return EncodePat(pat);
  }
};

TEST_F(SectionStoreTest, KeysCarryTheStampsAndTheSectionHeader) {
  auto pat = Pat(0x1234, 7);
  pat[6] = 2;  // section_number
  int64_t key = SectionKey(pat.data(), pat.size(), 0x04, 1, 42, 0x1FFB);
  EXPECT_EQ(uint64_t(key), 0x04'01'2A'1FFB'00'07'02ull);
  EXPECT_EQ(SectionKeyModulation(key), 0x04);
  EXPECT_EQ(SectionKeyChannelMap(key), 1);
  EXPECT_EQ(SectionKeyPhysical(key), 42);
  EXPECT_EQ(SectionKeyPid(key), 0x1FFB);
  EXPECT_EQ(SectionKeyTableId(key), 0x00);

  SectionBuilder stt;  // no section syntax
  stt.tableId = 0xCD;
  stt.longForm = false;
  stt.Bytes({0, 0, 0, 0, 0, 0, 0});
  auto s = stt.Build();
  EXPECT_EQ(uint64_t(SectionKey(s.data(), s.size(), 1, 0, 3, 0x1FFB)) & 0xFFFFFF, 0xCD0101u);
  // Modulation bytes from 0x80 sort first.
  EXPECT_LT(SectionKey(s.data(), s.size(), 0x80, 0, 3, 0), SectionKey(s.data(), s.size(), 0x01, 0, 3, 0));
}

TEST_F(SectionStoreTest, StoresEachDistinctSectionOnceInKeyOrder) {
  auto v1 = Pat(1, 1), v2 = Pat(1, 2);
  EXPECT_TRUE(StoreSection(v2.data(), v2.size(), 1, 0, 30, 0));
  EXPECT_TRUE(StoreSection(v1.data(), v1.size(), 1, 0, 30, 0));
  EXPECT_FALSE(StoreSection(v1.data(), v1.size(), 1, 0, 30, 0));  // the same section again
  EXPECT_TRUE(StoreSection(v1.data(), v1.size(), 1, 0, 31, 0));   // another physical channel
  ASSERT_EQ(Count(), 3u);
  SortedList<SectionNode>::Walk walk(SectionStore);
  SectionNode* first = walk.TakeNext();
  EXPECT_EQ(first->length, v1.size());
  EXPECT_EQ(std::vector<uint8_t>(first->section, first->section + first->length), v1);
  EXPECT_EQ((first->link.key >> 8) & 0x1F, 1);
}

TEST_F(SectionStoreTest, SectionsOfOtherProgramsOnOnePidAreKeptSideBySide) {
  // Two EIT sections on one PID, same version and section number, other source_ids.
  AtscEitSection a, b;
  a.header = LongHeader(kTableIdAtscEit, 1);
  b.header = LongHeader(kTableIdAtscEit, 2);
  auto sa = EncodeAtscEit(a), sb = EncodeAtscEit(b);
  EXPECT_TRUE(StoreSection(sa.data(), sa.size(), 1, 0, 30, 0x1D00));
  EXPECT_TRUE(StoreSection(sb.data(), sb.size(), 1, 0, 30, 0x1D00));
  EXPECT_FALSE(StoreSection(sb.data(), sb.size(), 1, 0, 30, 0x1D00));
  EXPECT_EQ(Count(), 2u);
}

TEST_F(SectionStoreTest, OnlyWholeSectionsAreStored) {
  auto pat = Pat(1, 1);
  EXPECT_FALSE(StoreSection(pat.data(), pat.size() - 1, 1, 0, 30, 0));
  EXPECT_FALSE(StoreSection(pat.data(), 2, 1, 0, 30, 0));
  EXPECT_FALSE(StoreSection(nullptr, 0, 1, 0, 30, 0));
  pat.push_back(0);  // longer than section_length + 3
  EXPECT_FALSE(StoreSection(pat.data(), pat.size(), 1, 0, 30, 0));
  EXPECT_EQ(Count(), 0u);
}

}  // namespace
