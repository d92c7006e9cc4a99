#include "tables/sections/section_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// A table section is kept once, in its newest version; the same bytes again store nothing.
TEST_F(SectionStoreTest, KeepsTheNewestCopyOfEachSectionInKeyOrder) {
  auto v1 = Pat(1, 1), v2 = Pat(1, 2);
  EXPECT_TRUE(StoreSection(v2.data(), v2.size(), 1, 0, 30, 0));
  EXPECT_TRUE(StoreSection(v1.data(), v1.size(), 1, 0, 30, 0));   // sent after v2: it replaces v2
  EXPECT_FALSE(StoreSection(v1.data(), v1.size(), 1, 0, 30, 0));  // the same section again
  EXPECT_TRUE(StoreSection(v1.data(), v1.size(), 1, 0, 31, 0));   // another physical channel
  EXPECT_TRUE(StoreSection(v2.data(), v2.size(), 1, 0, 29, 0));
  ASSERT_EQ(Count(), 3u);
  std::vector<std::pair<uint8_t, uint8_t>> physicalAndVersion;
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext())
    physicalAndVersion.emplace_back(SectionKeyPhysical(node->link.key), SectionVersion(node->section));
  EXPECT_EQ(physicalAndVersion, (std::vector<std::pair<uint8_t, uint8_t>>{{29, 2}, {30, 1}, {31, 1}}));
  const SectionNode* kept = SortedList<SectionNode>::FromLink(SectionStore.head->next);
  EXPECT_EQ(std::vector<uint8_t>(kept->section, kept->section + kept->length), v1);
}

// Extended texts share a PID and, mostly, table_id_extension 0: ETM_id tells them apart.
TEST_F(SectionStoreTest, ExtendedTextsOnOnePidAreKeptByEtmId) {
  auto ett = [](uint32_t etmId, uint8_t version) {
    EttSection e;
    e.header = LongHeader(kTableIdEtt, 0, version);
    e.ETM_id = etmId;
    const Bytes message = PlainMultipleString("text " + std::to_string(etmId) + " v" + std::to_string(version));
    e.extended_text_message = message;
    return EncodeEtt(e);
  };
  for (uint32_t etm : {0x00010000u, 0x0001000Au, 0x0002000Au}) {
    auto s = ett(etm, 0);
    EXPECT_TRUE(StoreSection(s.data(), s.size(), 1, 0, 30, 0x1E00)) << etm;
  }
  EXPECT_EQ(Count(), 3u);
  auto newer = ett(0x0001000A, 1);
  EXPECT_TRUE(StoreSection(newer.data(), newer.size(), 1, 0, 30, 0x1E00));
  EXPECT_EQ(Count(), 3u);  // the new version of one text replaced it
}

// Past its bound the store drops the sections received longest ago; a section received again
// counts as new.
TEST_F(SectionStoreTest, AFullStoreDropsTheSectionsReceivedLongestAgo) {
  auto first = Pat(0, 0), second = Pat(1, 0);  // one table per transport stream id
  ASSERT_TRUE(StoreSection(first.data(), first.size(), 1, 0, 30, 0));
  ASSERT_TRUE(StoreSection(second.data(), second.size(), 1, 0, 30, 0));
  for (uint32_t n = 2; n < kMaxStoredSections; ++n) {
    auto s = Pat(uint16_t(n), 0);
    ASSERT_TRUE(StoreSection(s.data(), s.size(), 1, 0, 30, 0));
  }
  ASSERT_EQ(Count(), kMaxStoredSections);
  EXPECT_FALSE(StoreSection(first.data(), first.size(), 1, 0, 30, 0));  // received again
  auto more = Pat(7, 0);
  ASSERT_TRUE(StoreSection(more.data(), more.size(), 1, 0, 40, 0));
  EXPECT_EQ(Count(), kMaxStoredSections);
  bool firstKept = false, secondKept = false;
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    if (SectionKeyPhysical(node->link.key) != 30) continue;
    firstKept |= TableIdExtension(node->section) == 0;
    secondKept |= TableIdExtension(node->section) == 1;
  }
  EXPECT_TRUE(firstKept);
  EXPECT_FALSE(secondKept);

  // The bytes are bounded too: sections of 4,096 bytes fill it before their count does.
  ClearSectionStore();
  SectionBuilder big;
  big.tableId = 0xCA;
  big.body.assign(4096 - 12, 0);
  const size_t fit = kMaxStoredBytes / 4096;
  for (size_t n = 0; n <= fit; ++n) {
    big.extension = uint16_t(n);
    auto s = big.Build();
    ASSERT_TRUE(StoreSection(s.data(), s.size(), 1, 0, 30, 0x1FFB));
  }
  EXPECT_EQ(Count(), fit);
  EXPECT_EQ(TableIdExtension(SectionStore.First()->section), 1);  // the first one went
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

// One table's copies as the readers look them up: the nodes that a walk of the whole store finds
// on that physical channel, PID and table_id, in the same order, whatever channel map and
// modulation they came with, and whatever was replaced, dropped at the bound or cleared.
TEST_F(SectionStoreTest, OneTablesCopiesAreThoseAWalkOfTheWholeStoreFinds) {
  struct Table {
    uint8_t physical;
    uint16_t pid;
    uint8_t tableId;
  };
  const Table tables[] = {{30, 0, kTableIdPat}, {31, 0, kTableIdPat}, {30, 0x30, kTableIdPmt}, {30, 0x40, kTableIdPmt}};
  using Nodes = std::vector<const SectionNode*>;
  auto walked = [](const Table& t) {
    Nodes out;
    SortedList<SectionNode>::Walk walk(SectionStore);
    while (const SectionNode* node = walk.TakeNext())
      if (IsStoredSection(*node, t.physical, t.pid, t.tableId)) out.push_back(node);
    return out;
  };
  auto indexed = [](const Table& t) {
    Nodes out;
    for (const auto& [place, node] : StoredSections(t.physical, t.pid, t.tableId)) out.push_back(node);
    return out;
  };
  auto expectSame = [&](const char* when) {
    size_t total = 0;
    for (const Table& t : tables) {
      EXPECT_EQ(indexed(t), walked(t)) << when << ": physical " << int(t.physical) << ", PID " << t.pid;
      total += indexed(t).size();
    }
    return total;
  };
  auto pmt = [](uint16_t program, uint8_t version) {
    PmtSection p;
    p.header = LongHeader(kTableIdPmt, program, version);
    p.PCR_PID = 0x31;
    return EncodePmt(p);
  };
  auto store = [](const Bytes& s, uint8_t modulation, uint8_t map, uint8_t physical, uint16_t pid) {
    ASSERT_TRUE(StoreSection(s.data(), s.size(), modulation, map, physical, pid));
  };

  for (uint8_t modulation : {0x01, 0x80}) {
    for (uint8_t map : {2, 0}) {
      store(Pat(1, 0), modulation, map, 30, 0);
      store(Pat(1, 0), modulation, map, 31, 0);
      store(pmt(3, 0), modulation, map, 30, 0x30);
      store(pmt(4, 0), modulation, map, 30, 0x30);  // two programs on one PMT PID
    }
  }
  EXPECT_EQ(expectSame("stored"), 16u);
  EXPECT_TRUE(indexed(tables[3]).empty());
  store(Pat(1, 1), 0x01, 2, 30, 0);  // new versions replace the first copies stored
  store(pmt(3, 1), 0x01, 2, 30, 0x30);
  EXPECT_EQ(expectSame("replaced"), 16u);

  // Other tables fill the store to its bound: the eight copies received longest ago go.
  for (uint32_t n = 0; n + 8 < kMaxStoredSections; ++n) {
    AtscEitSection eit;
    eit.header = LongHeader(kTableIdAtscEit, uint16_t(n / 64));
    store(EncodeAtscEit(eit), 0x01, 0, 40, uint16_t(0x1D00 + n % 64));
  }
  EXPECT_EQ(expectSame("at the bound"), 8u);
  EXPECT_EQ(indexed(tables[0]).size(), 2u);  // the copy that replaced another, and the last one stored
  ClearSectionStore();
  EXPECT_EQ(expectSame("cleared"), 0u);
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
