// The section dispatcher and the PSIP handlers over built sections and the real sample tables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "common/gps_time.h"
#include "tables/sections/section_store.h"
#include "tests/tables/channel_fixture.h"
#include "tests/tables/fixture.h"
#include "tests/tables/section_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kPhysical = 30;

Bytes Pat(std::initializer_list<std::pair<unsigned, unsigned>> programs) {
  SectionBuilder b;
  b.tableId = 0x00;
  b.extension = 0x1FE1;
  for (auto [program, pid] : programs) b.U16(program).U16(0xE000 | pid);
  return b.Build();
}

Bytes Pmt(unsigned program, unsigned pcr, std::initializer_list<std::pair<int, unsigned>> streams,
          uint8_t version = 0) {
  SectionBuilder b;
  b.tableId = 0x02;
  b.extension = uint16_t(program);
  b.version = version;
  b.U16(0xE000 | pcr).U16(0xF000);
  for (auto [type, pid] : streams) b.Bytes({type}).U16(0xE000 | pid).U16(0xF000);
  return b.Build();
}

// A TVCT with one channel major.minor on a program.
Bytes Tvct(unsigned major, unsigned minor, unsigned program, unsigned sourceId, const char* name = "KQLN",
           uint8_t modulationMode = 0x04, uint8_t version = 1) {
  SectionBuilder b;
  b.tableId = 0xC8;
  b.extension = 0x1FE1;
  b.version = version;
  b.Bytes({0, 1});
  for (int i = 0; i < 7; ++i) b.U16(unsigned(name[i] && i < int(strlen(name)) ? name[i] : 0));
  b.Bytes({int(0xF0 | major >> 6), int((major & 0x3F) << 2 | minor >> 8), int(minor & 0xFF), modulationMode});
  b.U32(473000000).U16(0x1FE1).U16(program).Bytes({0x32, 0xC2}).U16(sourceId).U16(0xFC00);
  b.U16(0xFC00);
  return b.Build();
}

Bytes Eit(unsigned sourceId, std::initializer_list<std::pair<uint32_t, uint16_t>> events, uint8_t sectionNumber = 0) {
  SectionBuilder b;
  b.tableId = 0xCB;
  b.extension = uint16_t(sourceId);
  b.sectionNumber = sectionNumber;
  b.lastSectionNumber = sectionNumber;
  b.Bytes({0, int(events.size())});
  for (auto [start, id] : events) b.U16(0xC000u | id).U32(start).Bytes({0xC0, 0x07, 0x08}).Bytes({0}).U16(0xF000);
  return b.Build();
}

Bytes Ett(uint32_t etmId, const std::string& text, uint8_t version = 0) {
  SectionBuilder b;
  b.tableId = 0xCC;
  b.version = version;
  b.Bytes({0}).U32(etmId);
  // multiple_string_structure: one string, "eng", one uncompressed segment
  b.Bytes({1, 'e', 'n', 'g', 1, 0, 0, int(text.size())});
  for (char c : text) b.Bytes({c});
  return b.Build();
}

Bytes Mgt(uint8_t version, std::initializer_list<std::pair<unsigned, unsigned>> tables) {
  SectionBuilder b;
  b.tableId = 0xC7;
  b.version = version;
  b.Bytes({0}).U16(unsigned(tables.size()));
  for (auto [type, pid] : tables) b.U16(type).U16(0xE000 | pid).Bytes({0xE0 | 1}).U32(100).U16(0xF000);
  b.U16(0xF000);
  while (b.body.size() < 31) b.Bytes({0});
  return b.Build();
}

class TableHandlers : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeChannelList();
    ClearSectionStore();
  }
  void Feed(const Bytes& s, uint16_t pid, uint8_t physical = kPhysical, uint8_t map = 0, uint8_t modulation = 1) {
    graph.OnSection(s.data(), long(s.size()), map, physical, modulation, -1, pid);
  }
  static ChannelNode* Find(ChannelKey key) {
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* n = walk.TakeNext())
      if (n->link.key == key.SortKey()) return n;
    return nullptr;
  }
  static size_t Count(const SortedListBase& list) {
    size_t n = 0;
    if (SortedListNode* p = list.head) do {
        ++n;
        p = p->next;
      } while (p != list.head);
    return n;
  }
  std::vector<int> Pids() {
    std::vector<int> out;
    SortedList<PsiPidEntry>::Walk walk(graph.psiPids);
    while (PsiPidEntry* e = walk.TakeNext()) out.push_back(e->pid << 8 | e->tableId);
    return out;
  }
  CBDAFilterGraph graph;
};

TEST_F(TableHandlers, PatAddsEachPidOnce) {
  Feed(Pat({{0, 0x10}, {1, 0x100}, {2, 0x100}}), 0);
  Feed(Pat({{1, 0x100}, {3, 0x30}}), 0);
  EXPECT_EQ(Pids(), (std::vector<int>{0x10 << 8, 0x30 << 8, 0x100 << 8}));
}

TEST_F(TableHandlers, MgtOfTheKeptVersionIsIgnoredUntilTheNextTune) {
  auto mgt = Mgt(
      5, {{0x0000, 0x1FFB}, {0x0004, 0x1E80}, {0x0100, 0x1D00}, {0x0105, 0x1D05}, {0x0205, 0x1E05}, {0x0301, 0x1FFB}});
  AddTestChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 1);
  Feed(mgt, 0x1FFB);
  EXPECT_EQ(graph.eitCount, 2u);
  EXPECT_EQ(Pids(), (std::vector<int>{0x1D00 << 8 | 0xCB, 0x1D05 << 8 | 0xCB, 0x1E05 << 8 | 0xCC, 0x1E80 << 8 | 0xCC}));
  EXPECT_EQ(Find(ChannelKey::Make(7, 1, kPhysical))->record.eitCount, 2u);
  graph.ClearPsiPids();
  Feed(mgt, 0x1FFB);
  EXPECT_TRUE(Pids().empty());  // same version: nothing changes
  graph.keptMgt[0] = 0;         // what a tune does
  Feed(mgt, 0x1FFB);
  EXPECT_EQ(Pids().size(), 4u);
}

TEST_F(TableHandlers, VctCreatesChannelsOnlyDuringAScan) {
  auto vct = Tvct(7, 1, 3, 0x8001);
  Feed(vct, 0x1FFB);
  EXPECT_TRUE(ChannelList.Empty());
  graph.scanChannel = kPhysical;
  Feed(vct, 0x1FFB, kPhysical, 2, 4);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(std::u16string(ch->record.name), u"KQLN");
  EXPECT_EQ(ch->record.sourceId, 0x8001);
  EXPECT_EQ(ch->record.tune.channelMap, 2);  // the stamps of the section
  EXPECT_EQ(ch->record.tune.modulation, 4);
  EXPECT_EQ(ch->record.programNumber, 3);
  EXPECT_EQ(ch->record.carrierFrequency, 473000000);
  EXPECT_EQ(ch->record.hidden, 1);
  EXPECT_EQ(ch->record.hideGuide, 1);
  EXPECT_EQ(ch->record.accessControlled, 1u);
  EXPECT_EQ(ch->record.serviceType, 2);
  EXPECT_EQ(ch->record.enabled, 1);
  // No PAT or PMT stored: no PIDs.
  EXPECT_EQ(ch->record.videoPid, kNoPid);
  EXPECT_EQ(ch->record.audioPid, kNoPid);
  EXPECT_EQ(ch->record.pcrPid, kNoPid);
  EXPECT_EQ(ch->record.videoStreamType, 0);
  // Analogue entries are skipped.
  Feed(Tvct(8, 1, 4, 9, "ANALOG", 0x01), 0x1FFB);
  EXPECT_EQ(Find(ChannelKey::Make(8, 1, kPhysical)), nullptr);
}

TEST_F(TableHandlers, VctTakesThePidsOfItsOwnProgramFromTheNewestPmt) {
  graph.scanChannel = kPhysical;
  Feed(Pat({{3, 0x30}, {4, 0x30}}), 0);  // two programs share a PMT PID
  Feed(Pmt(4, 0x41, {{0x02, 0x41}, {0x81, 0x44}}), 0x30);
  Feed(Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}}, 1), 0x30);
  Feed(Pmt(3, 0x32, {{0x1B, 0x32}, {0x81, 0x35}}, 0), 0x30);  // arrived last: the newest
  Feed(Tvct(7, 1, 3, 1), 0x1FFB);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->record.videoPid, 0x32u);
  EXPECT_EQ(ch->record.videoStreamType, 0x1B);
  EXPECT_EQ(ch->record.audioPid, 0x35u);
  EXPECT_EQ(ch->record.pcrPid, 0x32u);
}

TEST_F(TableHandlers, ASavedChannelKeepsItsPidsUntilItsPmtArrives) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, kPhysical), u"Old", 1);
  ch->record.videoPid = 0x31;
  ch->record.audioPid = 0x34;
  Feed(Tvct(7, 1, 3, 1, "NEW"), 0x1FFB);
  EXPECT_EQ(std::u16string(ch->record.name), u"NEW");
  EXPECT_EQ(ch->record.videoPid, 0x31u);
  EXPECT_EQ(ch->record.audioPid, 0x34u);
}

TEST_F(TableHandlers, EitEventsTitlesDuplicatesAndSectionNumbers) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 0x8003);
  AddTestChannel(ChannelKey::Make(7, 2, kPhysical + 1), u"Other", 0x8003);  // another physical channel
  Feed(Eit(0x8003, {{1000000029, 1}, {1000000100, 2}, {1000000010, 3}}), 0x1D00);
  ASSERT_EQ(Count(ch->events), 2u);
  EventRecord* first = ch->events.First();
  EXPECT_EQ(first->start, 1000000020u);  // rounded to the minute
  EXPECT_EQ(first->eventId, 1);          // 1000000010 rounds to the same minute: the first stays
  EXPECT_EQ(first->duration, 1800u);
  EXPECT_EQ(std::u16string(first->title), u"(No Title)");
  EXPECT_EQ(first->eitPid, 0x1D00);
  EXPECT_EQ(first->reserved, -1);
  EXPECT_EQ(Count(Find(ChannelKey::Make(7, 2, kPhysical + 1))->events), 0u);

  Feed(Eit(0x8003, {{2000000000, 9}}, 1), 0x1D00);  // section 1: neither parsed nor stored
  EXPECT_EQ(Count(ch->events), 2u);
  SortedList<SectionNode>::Walk store(SectionStore);
  size_t stored = 0;
  while (SectionNode* n = store.TakeNext()) stored += SectionKeyTableId(n->link.key) == 0xCB;
  EXPECT_EQ(stored, 1u);
}

TEST_F(TableHandlers, EttReplacesTheTextOfItsEtmId) {
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 0x8003);
  uint32_t etm = 0x8003u << 16 | 1 << 2 | 2;
  Feed(Ett(etm, "first"), 0x1E00);
  Feed(Ett(etm, "second", 1), 0x1E00);
  ASSERT_EQ(Count(ch->texts), 1u);
  EXPECT_EQ(std::u16string(ch->texts.First()->text), u"second");
  EXPECT_EQ(ch->texts.First()->version, 1);
  // A section too short for its fixed fields is dropped.
  Bytes cut = Ett(etm, "");
  cut.resize(13);
  cut[2] = 10;
  Feed(cut, 0x1E00);
  EXPECT_EQ(Count(ch->texts), 1u);
}

// The sample tables, checked against the independent decoding beside them.
TEST_F(TableHandlers, RealSamplesDuringAScan) {
  graph.scanChannel = kPhysical;
  ChannelNode* guide = AddTestChannel(ChannelKey::Make(2, 1, kPhysical), u"Guide", 0x5678);
  for (const Bytes& s : SplitSections(ReadFixture("atsc-tables.bin"))) Feed(s, 0x1FFB);

  // TVCT: 10.1 "KULX", 10.2 "TelXito", 10.3 "LightTV", 10.4 "Quest", source_ids 1 to 4, programs 3 to 6.
  const char16_t* names[] = {u"KULX   ", u"TelXito", u"LightTV", u"Quest  "};
  for (unsigned minor = 1; minor <= 4; ++minor) {
    ChannelNode* ch = Find(ChannelKey::Make(10, uint16_t(minor), kPhysical));
    ASSERT_NE(ch, nullptr) << minor;
    EXPECT_EQ(std::u16string(ch->record.name), names[minor - 1]);
    EXPECT_EQ(ch->record.sourceId, minor);
    EXPECT_EQ(ch->record.programNumber, int16_t(minor + 2));
    EXPECT_EQ(ch->record.channelTsid, 0x1FE1);
    EXPECT_EQ(ch->record.modulationMode, 0x04);
  }
  // STT: system time 1236854921, GPS-UTC offset 12.
  EXPECT_EQ(graph.systemTime, 1236854921u);
  EXPECT_EQ(guide->record.gpsUtcOffset, 12);
  // EIT of source 0x5678: two events, starts rounded to the minute.
  ASSERT_EQ(Count(guide->events), 2u);
  EventRecord* e = guide->events.First();
  EXPECT_EQ(e->eventId, 0x3BCD);
  EXPECT_EQ(e->start, RoundStartToMinute(1253666472u));  // 2019/09/28 00:41:12
  EXPECT_EQ(e->duration, 3600u);
  EXPECT_EQ(std::u16string(e->title), u"(No Title)");
  e = SortedList<EventRecord>::FromLink(guide->events.head->next);
  EXPECT_EQ(e->eventId, 0x1698);
  EXPECT_EQ(e->start, RoundStartToMinute(1253709774u));  // 2019/09/28 12:42:54
  EXPECT_EQ(e->duration, 1800u);
  EXPECT_EQ(std::u16string(e->title), u"English title");
}

// Sections out of transport packets: enough for the small sample (one section per PID start).
std::vector<std::pair<uint16_t, Bytes>> SectionsOfPackets(const Bytes& ts) {
  std::vector<std::pair<uint16_t, Bytes>> out;
  std::map<uint16_t, Bytes> pending;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    uint16_t pid = uint16_t((p[1] & 0x1F) << 8 | p[2]);
    size_t payload = 4;
    if (p[3] & 0x20) payload += 1 + p[4];
    if (!(p[3] & 0x10) || payload >= 188) continue;
    Bytes& acc = pending[pid];
    if (p[1] & 0x40) {
      acc.clear();
      payload += 1 + p[payload];
    }
    acc.insert(acc.end(), p + payload, p + 188);
    if (acc.size() >= 3) {
      size_t need = ((acc[1] & 0x0F) << 8 | acc[2]) + 3;
      if (acc.size() >= need) {
        out.emplace_back(pid, Bytes(acc.begin(), acc.begin() + long(need)));
        acc.clear();
      }
    }
  }
  return out;
}

TEST_F(TableHandlers, RealPmtAndVctGiveTheChannelItsPids) {
  graph.scanChannel = kPhysical;
  Feed(Pat({{3, 0x30}}), 0);
  auto sections = SectionsOfPackets(ReadFixture("pmt-vct.ts"));
  ASSERT_EQ(sections.size(), 2u);
  for (auto& [pid, s] : sections) Feed(s, pid);
  // PMT program 3: video 0x31 (type 0x02), AC-3 audio 0x34, PCR 0x31; TVCT channel 10.1 "KULX".
  ChannelNode* ch = Find(ChannelKey::Make(10, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(std::u16string(ch->record.name), u"KULX   ");
  EXPECT_EQ(ch->record.videoPid, 0x31u);
  EXPECT_EQ(ch->record.videoStreamType, 0x02);
  EXPECT_EQ(ch->record.audioPid, 0x34u);
  EXPECT_EQ(ch->record.audioStreamType, 0x81);
  EXPECT_EQ(ch->record.pcrPid, 0x31u);
  // 10.2 "TelXito" has program 4, which the PAT does not list.
  ChannelNode* other = Find(ChannelKey::Make(10, 2, kPhysical));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->record.videoPid, kNoPid);
}

TEST_F(TableHandlers, AStoredPmtThatFailsItsCheckIsSkipped) {
  graph.scanChannel = kPhysical;
  Feed(Pat({{3, 0x30}}), 0);
  Feed(Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}}), 0x30);
  // Newer, with a good CRC, but its stream entry claims more descriptor bytes than it has.
  SectionBuilder broken;
  broken.tableId = 0x02;
  broken.extension = 3;
  broken.version = 1;
  broken.U16(0xE000 | 0x51).U16(0xF000).Bytes({0x02}).U16(0xE000 | 0x51).U16(0xF0FF);
  Feed(broken.Build(), 0x30);
  Feed(Tvct(7, 1, 3, 1), 0x1FFB);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->record.videoPid, 0x31u);
  EXPECT_EQ(ch->record.audioPid, 0x34u);
  EXPECT_EQ(ch->record.pcrPid, 0x31u);
}

}  // namespace
