// The section dispatcher and the PSIP handlers over built sections and the real sample tables,
// with a stand-in for the graph they write into.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/gps_time.h"
#include "common/modulation.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tests/tables/channel_fixture.h"
#include "tests/tables/dvb_eit_builder.h"
#include "tests/tables/fake_table_target.h"
#include "tests/tables/fixture.h"
#include "tests/tables/section_builder.h"
#include "tests/tables/section_encoders.h"

namespace {

constexpr uint8_t kPhysical = 30;

// A channel of the multiplex that Feed stamps by default: the antenna map, 8-VSB.
ChannelNode* AddChannel(ChannelKey key, const char16_t* name, uint16_t sourceId) {
  ChannelNode* node = AddTestChannel(key, name, sourceId);
  node->record.tune.modulation = 1;
  return node;
}

Bytes Pat(std::initializer_list<std::pair<unsigned, unsigned>> programs, uint16_t tsid = 0x1FE1, uint8_t version = 0) {
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, tsid, version);
  for (auto [program, pid] : programs) *pat.programs.Add() = {uint16_t(program), uint16_t(pid)};
  return EncodePat(pat);
}

Bytes Pmt(unsigned program, unsigned pcr, std::initializer_list<std::pair<int, unsigned>> streams,
          uint8_t version = 0) {
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt, uint16_t(program), version);
  pmt.PCR_PID = uint16_t(pcr);
  for (auto [type, pid] : streams) *pmt.streams.Add() = {uint8_t(type), uint16_t(pid), {}};
  return EncodePmt(pmt);
}

// A virtual channel entry: access controlled, hidden, hidden from the guide, digital television.
VctChannel Channel(unsigned major, unsigned minor, unsigned program, unsigned sourceId, const char* name = "KQLN",
                   uint8_t modulationMode = 0x04, uint16_t tsid = 0x1FE1) {
  VctChannel c{};
  for (size_t i = 0; i < 7 && name[i]; ++i) c.short_name[i] = char16_t(name[i]);
  c.major_channel_number = uint16_t(major);
  c.minor_channel_number = uint16_t(minor);
  c.modulation_mode = modulationMode;
  c.carrier_frequency = 473000000;
  c.channel_TSID = tsid;
  c.program_number = uint16_t(program);
  c.access_controlled = c.hidden = c.hide_guide = true;
  c.service_type = 2;
  c.source_id = uint16_t(sourceId);
  return c;
}

Bytes Vct(const VctChannel& channel, uint8_t version = 1, uint8_t tableId = kTableIdTvct) {
  VctSection vct;
  vct.header = LongHeader(tableId, 0x1FE1, version);
  vct.num_channels_in_section = 1;
  *vct.channels.Add() = channel;
  return EncodeVct(vct);
}

// A TVCT with one channel major.minor on a program.
Bytes Tvct(unsigned major, unsigned minor, unsigned program, unsigned sourceId, const char* name = "KQLN",
           uint8_t modulationMode = 0x04, uint8_t version = 1) {
  return Vct(Channel(major, minor, program, sourceId, name, modulationMode), version);
}

// Events of 1800 seconds; title_text and descriptors are given or empty.
struct EventSpec {
  uint32_t start;
  uint16_t id;
  Bytes title = {};
  Bytes descriptors = {};
};

Bytes Eit(unsigned sourceId, const std::vector<EventSpec>& events, uint8_t sectionNumber = 0, uint8_t version = 0) {
  AtscEitSection eit;
  eit.header = LongHeader(kTableIdAtscEit, uint16_t(sourceId), version);
  eit.header.section_number = eit.header.last_section_number = sectionNumber;
  eit.num_events_in_section = uint8_t(events.size());
  for (const EventSpec& e : events) *eit.events.Add() = {e.id, e.start, 0, 1800, e.title, e.descriptors};
  return EncodeAtscEit(eit);
}

Bytes EttOf(uint32_t etmId, const Bytes& message, uint8_t version = 0) {
  EttSection ett;
  ett.header = LongHeader(kTableIdEtt, 0, version);
  ett.ETM_id = etmId;
  ett.extended_text_message = message;
  return EncodeEtt(ett);
}

Bytes Ett(uint32_t etmId, const std::string& text, uint8_t version = 0) {
  return EttOf(etmId, PlainMultipleString(text), version);
}

Bytes Mgt(uint8_t version, std::initializer_list<std::pair<unsigned, unsigned>> tables) {
  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt, 0, version);
  mgt.tables_defined = uint16_t(tables.size());
  for (auto [type, pid] : tables) *mgt.tables.Add() = {uint16_t(type), uint16_t(pid), 1, 100, {}};
  return EncodeMgt(mgt);
}

// An MGT whose entries each carry their table's version.
struct MgtEntry {
  unsigned type, pid;
  uint8_t version = 1;
};
Bytes MgtOf(uint8_t version, std::initializer_list<MgtEntry> tables) {
  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt, 0, version);
  mgt.tables_defined = uint16_t(tables.size());
  for (const MgtEntry& e : tables) *mgt.tables.Add() = {uint16_t(e.type), uint16_t(e.pid), e.version, 100, {}};
  return EncodeMgt(mgt);
}

Bytes Stt(uint32_t systemTime, uint8_t offset) {
  SttSection stt;
  stt.header = LongHeader(kTableIdStt);
  stt.system_time = systemTime;
  stt.GPS_UTC_offset = offset;
  return EncodeStt(stt);
}

// A DVB EIT section of service 3: events of 30 minutes on 2020-01-01 (hhmmss in BCD), or as many
// days later as kDay steps above that, each named by a short_event_descriptor.
constexpr uint32_t kDay = 1u << 24;
using DvbEvents = std::vector<std::pair<uint32_t, const char*>>;
Bytes DvbEitOf(uint8_t tableId, uint8_t version, const DvbEvents& events, uint8_t section = 0,
               uint8_t lastSection = 0) {
  DvbEitSection eit;
  eit.header = LongHeader(tableId, 3, version);
  eit.header.section_number = section;
  eit.header.last_section_number = lastSection;
  eit.segment_last_section_number = lastSection;
  eit.last_table_id = tableId;
  std::vector<Bytes> names;  // the descriptors the events' spans point into
  names.reserve(events.size());
  uint16_t id = 0x100;
  for (auto [bcd, title] : events) {
    names.push_back(ShortEvent(title));
    *eit.events.Add() = {id++, uint64_t(58849 + bcd / kDay) << 24 | bcd % kDay, 0x003000, 4, false, names.back()};
  }
  return EncodeDvbEit(eit);
}

// Title and EIT PID of each event of a channel, in time order.
using Guide = std::vector<std::pair<std::u16string, int>>;
Guide GuideOf(const ChannelNode* ch) {
  Guide out;
  SortedList<EventRecord>::Walk walk(ch->events);
  while (EventRecord* e = walk.TakeNext()) out.emplace_back(e->title, e->eitPid);
  return out;
}

std::vector<std::u16string> Titles(const ChannelNode* ch) {
  std::vector<std::u16string> out;
  for (const auto& [title, pid] : GuideOf(ch)) out.push_back(title);
  return out;
}

// Changes a byte and leaves the CRC as it is: the section buffer checked it already.
Bytes With(Bytes s, size_t at, uint8_t value) {
  s[at] = value;
  return s;
}

class TableHandlers : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeChannelList();
    ClearSectionStore();
    EXPECT_EQ(graph.pidListUnlocked, 0) << "the PID list was changed without its lock";
  }
  void Feed(const Bytes& s, uint16_t pid, uint8_t physical = kPhysical, uint8_t map = 0, uint8_t modulation = 1) {
    graph.OnSection(s, pid, physical, map, modulation);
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
  static std::vector<std::pair<int64_t, Bytes>> StoreContents() {
    std::vector<std::pair<int64_t, Bytes>> out;
    SortedList<SectionNode>::Walk walk(SectionStore);
    while (SectionNode* node = walk.TakeNext())
      out.emplace_back(node->link.key, Bytes(node->section, node->section + node->length));
    return out;
  }
  static size_t Stored(uint8_t tableId) {
    size_t n = 0;
    SortedList<SectionNode>::Walk store(SectionStore);
    while (SectionNode* node = store.TakeNext()) n += SectionKeyTableId(node->link.key) == tableId;
    return n;
  }
  std::vector<int> Pids() { return graph.Pids(); }
  FakeTableTarget graph;
};

TEST_F(TableHandlers, PatAddsEachPidOnce) {
  Feed(Pat({{0, 0x10}, {1, 0x100}, {2, 0x100}}), 0);
  Feed(Pat({{1, 0x100}, {3, 0x30}}), 0);
  EXPECT_EQ(Pids(), (std::vector<int>{0x10 << 8, 0x30 << 8, 0x100 << 8}));
}

TEST_F(TableHandlers, MgtOfTheKeptVersionIsIgnoredUntilTheNextTune) {
  auto mgt = Mgt(
      5, {{0x0000, 0x1FFB}, {0x0004, 0x1E80}, {0x0100, 0x1D00}, {0x0105, 0x1D05}, {0x0205, 0x1E05}, {0x0301, 0x1FFB}});
  AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 1);
  Feed(mgt, 0x1FFB);
  EXPECT_EQ(graph.eitCount, 2u);
  EXPECT_EQ(Pids(), (std::vector<int>{0x1D00 << 8 | 0xCB, 0x1D05 << 8 | 0xCB, 0x1E05 << 8 | 0xCC, 0x1E80 << 8 | 0xCC}));
  EXPECT_EQ(Find(ChannelKey::Make(7, 1, kPhysical))->record.eitCount, 2u);
  EXPECT_EQ(std::vector<uint8_t>(graph.keptMgt, graph.keptMgt + mgt.size()), mgt);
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
  EXPECT_EQ(ch->record.cvctOrPat, 0);
  // No PAT or PMT stored: no PIDs.
  EXPECT_EQ(ch->record.videoPid, kNoPid);
  EXPECT_EQ(ch->record.audioPid, kNoPid);
  EXPECT_EQ(ch->record.pcrPid, kNoPid);
  EXPECT_EQ(ch->record.videoStreamType, 0);
  // Analogue entries are skipped.
  Feed(Tvct(8, 1, 4, 9, "ANALOG", 0x01), 0x1FFB);
  EXPECT_EQ(Find(ChannelKey::Make(8, 1, kPhysical)), nullptr);
  // A cable table marks its channels; the channel-add lock was taken for each entry.
  Feed(Vct(Channel(9, 1, 5, 10), 1, kTableIdCvct), 0x1FFB);
  EXPECT_EQ(Find(ChannelKey::Make(9, 1, kPhysical))->record.cvctOrPat, 1);
  EXPECT_EQ(graph.channelAddTaken, 3);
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
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"Old", 1);
  ch->record.programNumber = 3;
  ch->record.channelTsid = 0x1FE1;
  ch->record.videoPid = 0x31;
  ch->record.audioPid = 0x34;
  Feed(Tvct(7, 1, 3, 1, "NEW"), 0x1FFB);
  EXPECT_EQ(std::u16string(ch->record.name), u"NEW");
  EXPECT_EQ(ch->record.videoPid, 0x31u);
  EXPECT_EQ(ch->record.audioPid, 0x34u);
}

// A new version of the table moves the channel to another program and transport stream: the
// record takes the program, the transport stream and that program's PIDs together, and keeps the
// name units after the short name's NUL.
TEST_F(TableHandlers, AnUpdatedVctMovesTheRecordToItsNewProgramWhole) {
  graph.scanChannel = kPhysical;
  Feed(Pat({{3, 0x30}, {4, 0x40}}), 0);
  Feed(Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}}), 0x30);
  Feed(Pmt(4, 0x41, {{0x1B, 0x42}, {0x11, 0x44}}), 0x40);
  Feed(Tvct(7, 1, 3, 1, "KQLN", 0x04, 1), 0x1FFB);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  const char16_t tail[] = u"settings";  // what a saved record may hold after the name's NUL
  std::memcpy(ch->record.name + 8, tail, sizeof tail - 2);

  Feed(Vct(Channel(7, 1, 4, 1, "KQLN-HD", 0x04, 0x0ABC), 2), 0x1FFB);
  EXPECT_EQ(ch->record.programNumber, 4);
  EXPECT_EQ(ch->record.channelTsid, 0x0ABC);
  EXPECT_EQ(ch->record.videoPid, 0x42u);
  EXPECT_EQ(ch->record.videoStreamType, 0x1B);
  EXPECT_EQ(ch->record.audioPid, 0x44u);
  EXPECT_EQ(ch->record.audioStreamType, 0x11);
  EXPECT_EQ(ch->record.pcrPid, 0x41u);
  EXPECT_EQ(ch->record.vctVersion, 2u);
  EXPECT_EQ(std::u16string(ch->record.name), u"KQLN-HD");
  EXPECT_EQ(std::u16string(ch->record.name + 8, 7), u"setting");
}

TEST_F(TableHandlers, EitEventsTitlesDuplicatesAndSectionNumbers) {
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 0x8003);
  AddChannel(ChannelKey::Make(7, 2, kPhysical + 1), u"Other", 0x8003);  // another physical channel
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
  EXPECT_EQ(Stored(0xCB), 1u);
}

TEST_F(TableHandlers, EitTitlesThatDoNotDecodeAreNoTitleAndRatingsAreRegionOnes) {
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 5);
  Bytes cut = PlainMultipleString("Evening news");
  cut.resize(cut.size() - 3);  // the segment says 12 bytes, 9 are there
  const Bytes twoRegions = ContentAdvisory({{2, {{0, 2}}}, {1, {{0, 3}, {4, 1}}}});
  Feed(Eit(5, {{1000000020, 1, PlainMultipleString("Evening news"), twoRegions}, {1000003620, 2, cut}}), 0x1D00);
  ASSERT_EQ(Count(ch->events), 2u);
  EXPECT_EQ(std::u16string(ch->events.First()->title), u"Evening news");
  EXPECT_STREQ(ch->events.First()->rating, "TV-PG,V");  // region 2's TV-G is not a US rating
  EXPECT_EQ(std::u16string(SortedList<EventRecord>::FromLink(ch->events.head->next)->title), u"(No Title)");
}

TEST_F(TableHandlers, EttReplacesTheTextOfItsEtmId) {
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 0x8003);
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

// A good CRC and a message that does not decode: the stored text stays.
TEST_F(TableHandlers, AnEttWhoseTextDoesNotDecodeKeepsTheStoredText) {
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 0x8003);
  const uint32_t etm = 0x8003u << 16;
  Bytes cutSegment = PlainMultipleString("a longer text");
  cutSegment.resize(cutSegment.size() - 4);
  Bytes countPastTheEnd = PlainMultipleString("one");
  countPastTheEnd[4] = 2;  // number_segments 2, one segment there
  const struct {
    const char* what;
    Bytes message;
  } cases[] = {{"a cut segment", cutSegment}, {"a count past the end", countPastTheEnd}, {"no message", {}}};
  Feed(Ett(etm, "good text"), 0x1E80);
  for (const auto& c : cases) {
    Feed(EttOf(etm, c.message, 1), 0x1E80);
    ASSERT_EQ(Count(ch->texts), 1u) << c.what;
    EXPECT_EQ(std::u16string(ch->texts.First()->text), u"good text") << c.what;
    EXPECT_EQ(ch->texts.First()->version, 0) << c.what;
  }
  // An empty structure is a text: it does replace.
  Feed(EttOf(etm, {0}, 2), 0x1E80);
  EXPECT_EQ(std::u16string(ch->texts.First()->text), u"");
}

TEST_F(TableHandlers, SttSetsTheBroadcastTimeAndEveryChannelOfThePhysicalChannel) {
  ChannelNode* here = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 1);
  ChannelNode* there = AddChannel(ChannelKey::Make(7, 2, kPhysical + 1), u"B", 2);
  Feed(Stt(1236854921, 18), 0x1FFB);
  EXPECT_EQ(graph.systemTime, 1236854921u);
  EXPECT_EQ(here->record.systemTime, 1236854921u);
  EXPECT_EQ(here->record.gpsUtcOffset, 18);
  EXPECT_EQ(there->record.systemTime, 0u);
}

// Sections that fail their checks change nothing and are not kept, whatever their table.
TEST_F(TableHandlers, RefusedSectionsHaveNoEffectAndAreNotStored) {
  graph.scanChannel = kPhysical;
  ChannelNode* ch = AddChannel(ChannelKey::Make(2, 1, kPhysical), u"A", 5);
  const Bytes stt = Stt(1000, 18), ett = Ett(5u << 16, "text"), eit = Eit(5, {{1000000020, 1}});
  const Bytes mgt = Mgt(3, {{0x0100, 0x1D00}, {0x0004, 0x1E80}}), vct = Tvct(9, 1, 3, 7);
  Bytes pmtPastTheEnd = Pmt(3, 0x31, {{0x02, 0x31}});
  pmtPastTheEnd[11] = 0x40;  // program_info_length past the section
  Bytes sttCut = Stt(1000, 18);
  sttCut.erase(sttCut.end() - 5);  // daylight_savings one byte short
  sttCut[2] -= 1;
  // Byte 8 is protocol_version in every PSIP table; byte 1 bit 7 the syntax indicator.
  const struct {
    const char* what;
    Bytes section;
  } cases[] = {
      {"STT protocol_version 1", With(stt, 8, 1)},
      {"STT cut short", sttCut},
      {"ETT protocol_version 1", With(ett, 8, 1)},
      {"EIT protocol_version 1", With(eit, 8, 1)},
      {"MGT protocol_version 1", With(mgt, 8, 1)},
      {"VCT protocol_version 1", With(vct, 8, 1)},
      {"STT without section syntax", With(stt, 1, stt[1] & 0x7F)},
      {"ETT without section syntax", With(ett, 1, ett[1] & 0x7F)},
      {"EIT without section syntax", With(eit, 1, eit[1] & 0x7F)},
      {"MGT without section syntax", With(mgt, 1, mgt[1] & 0x7F)},
      {"VCT without section syntax", With(vct, 1, vct[1] & 0x7F)},
      {"PMT with program_info past its end", pmtPastTheEnd},
  };
  for (const auto& c : cases) {
    Feed(c.section, 0x1FFB);
    EXPECT_EQ(SectionStore.Empty(), true) << c.what;
  }
  EXPECT_EQ(graph.systemTime, 0u);
  EXPECT_EQ(ch->record.systemTime, 0u);
  EXPECT_TRUE(ch->texts.Empty());
  EXPECT_TRUE(ch->events.Empty());
  EXPECT_TRUE(Pids().empty());
  EXPECT_EQ(graph.keptMgt[0], 0);
  EXPECT_EQ(Find(ChannelKey::Make(9, 1, kPhysical)), nullptr);

  // The same sections as sent are handled and kept, the EIT after the MGT on the PID it names.
  for (const Bytes* s : {&stt, &ett, &mgt, &eit, &vct}) Feed(*s, s == &eit ? 0x1D00 : 0x1FFB);
  EXPECT_EQ(ch->record.systemTime, 1000u);
  EXPECT_FALSE(ch->texts.Empty());
  EXPECT_FALSE(ch->events.Empty());
  EXPECT_NE(Find(ChannelKey::Make(9, 1, kPhysical)), nullptr);
  for (uint8_t tableId : {0xCD, 0xCC, 0xCB, 0xC7, 0xC8}) EXPECT_EQ(Stored(tableId), 1u) << int(tableId);
}

// The sample tables, checked against the independent decoding beside them.
TEST_F(TableHandlers, RealSamplesDuringAScan) {
  graph.scanChannel = kPhysical;
  ChannelNode* guide = AddChannel(ChannelKey::Make(2, 1, kPhysical), u"Guide", 0x5678);
  std::vector<Bytes> sections = SplitSections(ReadFixture("atsc-tables.bin"));
  // Each on the PID a station sends it on: the sample's MGT places EIT-0 on 0x1D00 and ETT-0 on
  // 0x1E00.
  auto pidOf = [](const Bytes& s) -> uint16_t { return s[0] == 0xCB ? 0x1D00 : s[0] == 0xCC ? 0x1E00 : 0x1FFB; };
  for (const Bytes& s : sections) Feed(s, pidOf(s));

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

  // The EIT of source 0x5678 says protocol_version 2 (a layout that is not A/65's): refused.
  EXPECT_TRUE(guide->events.Empty());
  for (Bytes s : sections) {
    if (s[0] != 0xCB || s[3] != 0x56) continue;
    Feed(With(s, 8, 0), 0x1FFB);  // the same with protocol_version 0, from a PID the MGT does not list
    EXPECT_TRUE(guide->events.Empty());
    Feed(With(s, 8, 0), 0x1D00);  // and from EIT-0's
  }

  // Two events, starts rounded to the minute.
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

// The dispatcher refuses a PMT that fails its check: the store keeps the good one it had, and the
// channel's PIDs come from it.
TEST_F(TableHandlers, APmtThatFailsItsCheckIsNotStored) {
  graph.scanChannel = kPhysical;
  Feed(Pat({{3, 0x30}}), 0);
  const Bytes good = Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}});
  Feed(good, 0x30);
  // Newer, with a good CRC, but its stream entry claims more descriptor bytes than it has.
  SectionBuilder broken;
  broken.tableId = 0x02;
  broken.extension = 3;
  broken.version = 1;
  broken.U16(0xE000 | 0x51).U16(0xF000).Bytes({0x02}).U16(0xE000 | 0x51).U16(0xF0FF);
  Feed(broken.Build(), 0x30);
  ASSERT_EQ(Stored(kTableIdPmt), 1u);
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    if (SectionKeyTableId(node->link.key) == kTableIdPmt) {
      EXPECT_EQ(Bytes(node->section, node->section + node->length), good);
    }
  }
  Feed(Tvct(7, 1, 3, 1), 0x1FFB);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->record.videoPid, 0x31u);
  EXPECT_EQ(ch->record.audioPid, 0x34u);
  EXPECT_EQ(ch->record.pcrPid, 0x31u);
}

// A station re-maps programs during a session: the PAT moves a PMT or adds a program (in a new
// version, or under a new transport_stream_id), the VCT points the channel at the same program,
// another program or another transport stream, and the PMT of the program the channel now
// carries arrives before or after that VCT, or not at all. The channel always ends up with
// the PIDs of its program's PMT as the newest PAT places it, and never keeps another
// program's PIDs: those are unknown until its PMT is there.
TEST_F(TableHandlers, ChannelPidsFollowTheNewestPatVctAndPmt) {
  enum PatChange { kSamePat, kNewVersion, kNewTsid };
  enum VctChange { kSameProgram, kOtherProgram, kOtherTsid };
  enum PmtOrder { kPmtBeforeVct, kPmtAfterVct, kNoPmt };
  constexpr uint32_t kOld = 0x31, kNone = kNoPid;
  // A PMT at PID p carries video p + 2 and audio p + 5 (PCR on the video); the first one of
  // program 3, on 0x30, video 0x31 and audio 0x34.
  const struct {
    PatChange pat;
    VctChange vct;
    PmtOrder pmt;
    uint32_t video;
  } cases[] = {
      {kSamePat, kSameProgram, kPmtBeforeVct, 0x32},
      {kSamePat, kSameProgram, kPmtAfterVct, 0x32},
      {kSamePat, kSameProgram, kNoPmt, kOld},
      {kSamePat, kOtherProgram, kPmtBeforeVct, kNone},
      {kSamePat, kOtherProgram, kPmtAfterVct, kNone},
      {kSamePat, kOtherProgram, kNoPmt, kNone},
      {kSamePat, kOtherTsid, kPmtBeforeVct, 0x32},
      {kSamePat, kOtherTsid, kPmtAfterVct, 0x32},
      {kSamePat, kOtherTsid, kNoPmt, kOld},
      {kNewVersion, kSameProgram, kPmtBeforeVct, 0x62},
      {kNewVersion, kSameProgram, kPmtAfterVct, 0x62},
      {kNewVersion, kSameProgram, kNoPmt, kOld},
      {kNewVersion, kOtherProgram, kPmtBeforeVct, 0x52},
      {kNewVersion, kOtherProgram, kPmtAfterVct, 0x52},
      {kNewVersion, kOtherProgram, kNoPmt, kNone},
      {kNewVersion, kOtherTsid, kPmtBeforeVct, 0x62},
      {kNewVersion, kOtherTsid, kPmtAfterVct, 0x62},
      {kNewVersion, kOtherTsid, kNoPmt, kNone},
      {kNewTsid, kSameProgram, kPmtBeforeVct, 0x62},
      {kNewTsid, kSameProgram, kPmtAfterVct, 0x62},
      {kNewTsid, kSameProgram, kNoPmt, kOld},
      {kNewTsid, kOtherProgram, kPmtBeforeVct, 0x52},
      {kNewTsid, kOtherProgram, kPmtAfterVct, 0x52},
      {kNewTsid, kOtherProgram, kNoPmt, kNone},
      {kNewTsid, kOtherTsid, kPmtBeforeVct, 0x62},
      {kNewTsid, kOtherTsid, kPmtAfterVct, 0x62},
      {kNewTsid, kOtherTsid, kNoPmt, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "PAT change " << c.pat << ", VCT change " << c.vct << ", PMT order " << c.pmt);
    graph.scanChannel = kPhysical;
    Feed(Pat({{3, 0x30}}), 0);
    Feed(Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}}), 0x30);
    Feed(Tvct(7, 1, 3, 1), 0x1FFB);
    graph.scanChannel = 0;
    ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(ch->record.videoPid, kOld);

    if (c.pat == kNewVersion) {
      Feed(Pat({{3, 0x60}, {5, 0x50}}, 0x1FE1, 1), 0);
      ASSERT_EQ(Stored(kTableIdPat), 1u);  // the new version replaced the old
    }
    if (c.pat == kNewTsid) Feed(Pat({{3, 0x60}, {5, 0x50}}, 0x0ABC), 0);
    const uint16_t program = c.vct == kOtherProgram ? 5 : 3;
    const uint16_t pmtPid = program == 5 ? 0x50 : c.pat == kSamePat ? 0x30 : 0x60;
    const Bytes pmt = Pmt(program, pmtPid + 2u, {{0x02, pmtPid + 2u}, {0x81, pmtPid + 5u}}, 1);
    VctChannel entry = Channel(7, 1, program, 1, "KQLN", 0x04, c.vct == kOtherTsid ? 0x0ABC : 0x1FE1);

    if (c.pmt == kPmtBeforeVct) Feed(pmt, pmtPid);
    Feed(Vct(entry, 2), 0x1FFB);
    if (c.pmt == kPmtAfterVct) Feed(pmt, pmtPid);

    EXPECT_EQ(ch->record.programNumber, program);
    EXPECT_EQ(ch->record.videoPid, c.video);
    EXPECT_EQ(ch->record.pcrPid, c.video);
    EXPECT_EQ(ch->record.videoStreamType, c.video == kNone ? 0 : 0x02);
    EXPECT_EQ(ch->record.audioPid, c.video == kNone ? kNone : c.video == kOld ? 0x34u : c.video + 3);
    FreeChannelList();
    ClearSectionStore();
  }
}

// Two channels swap their sources: each drops the guide of its old source, and the events of
// the new source (at the very same times) are taken, not skipped as already there.
TEST_F(TableHandlers, ASwappedSourceIdBringsTheNewSourcesGuide) {
  graph.scanChannel = kPhysical;
  Feed(Tvct(7, 1, 3, 1, "ONE"), 0x1FFB);
  Feed(Tvct(7, 2, 4, 2, "TWO"), 0x1FFB);
  graph.scanChannel = 0;
  ChannelNode* one = Find(ChannelKey::Make(7, 1, kPhysical));
  ChannelNode* two = Find(ChannelKey::Make(7, 2, kPhysical));
  ASSERT_TRUE(one && two);
  Feed(Eit(1, {{1000000020, 1, PlainMultipleString("Source one")}}), 0x1D00);
  Feed(Eit(2, {{1000000020, 2, PlainMultipleString("Source two")}}), 0x1D00);
  Feed(Ett(1u << 16, "About one"), 0x1E80);
  Feed(Ett(2u << 16, "About two"), 0x1E80);
  Feed(Tvct(7, 1, 3, 1, "ONE", 0x04, 1), 0x1FFB);  // the same source again keeps the guide
  ASSERT_EQ(Count(one->events), 1u);
  ASSERT_EQ(Count(one->texts), 1u);

  VctSection swapped;
  swapped.header = LongHeader(kTableIdTvct, 0x1FE1, 2);
  swapped.num_channels_in_section = 2;
  *swapped.channels.Add() = Channel(7, 1, 3, 2, "ONE");
  *swapped.channels.Add() = Channel(7, 2, 4, 1, "TWO");
  Feed(EncodeVct(swapped), 0x1FFB);
  EXPECT_TRUE(one->events.Empty());
  EXPECT_TRUE(one->texts.Empty());
  EXPECT_TRUE(two->events.Empty());
  EXPECT_TRUE(two->texts.Empty());

  Feed(Eit(1, {{1000000020, 1, PlainMultipleString("Source one")}}, 0), 0x1D00);
  Feed(Eit(2, {{1000000020, 2, PlainMultipleString("Source two")}}, 0), 0x1D00);
  Feed(Ett(2u << 16, "About two"), 0x1E80);
  ASSERT_EQ(Count(one->events), 1u);
  ASSERT_EQ(Count(two->events), 1u);
  EXPECT_EQ(std::u16string(one->events.First()->title), u"Source two");
  EXPECT_EQ(one->events.First()->sourceId, 2);
  EXPECT_EQ(std::u16string(two->events.First()->title), u"Source one");
  ASSERT_EQ(Count(one->texts), 1u);
  EXPECT_EQ(std::u16string(one->texts.First()->text), u"About two");
  EXPECT_TRUE(two->texts.Empty());
}

// A station moves EIT-0 to another PID in a new MGT version, and later back: each time the events
// read from the PID the MGT no longer lists go, and the new PID's events (at the very same times)
// take their place instead of being skipped as already there. Every section comes twice, as a
// station repeats them.
TEST_F(TableHandlers, AnEitMovedToAnotherPidBringsItsEventsInPlaceOfTheOldOnes) {
  auto feedTwice = [&](const Bytes& s, uint16_t pid) {
    Feed(s, pid);
    Feed(s, pid);
  };
  auto eit = [](const char* six, const char* halfPast, uint8_t version) {
    const Bytes titles[] = {PlainMultipleString(six), PlainMultipleString(halfPast)};
    AtscEitSection eit;
    eit.header = LongHeader(kTableIdAtscEit, 1, version);
    eit.num_events_in_section = 2;
    *eit.events.Add() = {1, 1000000020, 0, 1800, titles[0], {}};
    *eit.events.Add() = {2, 1000001820, 0, 1800, titles[1], {}};
    return EncodeAtscEit(eit);
  };
  auto mgt = [](uint8_t version, unsigned eit0Pid, uint8_t eit0Version) {
    MgtSection mgt;
    mgt.header = LongHeader(kTableIdMgt, 0, version);
    mgt.tables_defined = 3;
    *mgt.tables.Add() = {0x0000, 0x1FFB, 1, 100, {}};
    *mgt.tables.Add() = {0x0100, uint16_t(eit0Pid), eit0Version, 100, {}};
    *mgt.tables.Add() = {0x0004, 0x1E80, 1, 100, {}};
    return EncodeMgt(mgt);
  };
  // The scan: the channel, the MGT with EIT-0 on 0x1D00 and its events.
  graph.scanChannel = kPhysical;
  feedTwice(Pat({{3, 0x30}}), 0);
  feedTwice(Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}}), 0x30);
  feedTwice(Tvct(7, 1, 3, 1), 0x1FFB);
  feedTwice(mgt(0, 0x1D00, 0), 0x1FFB);
  feedTwice(eit("Evening News at Six", "Quiz Night", 0), 0x1D00);
  graph.scanChannel = 0;
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(GuideOf(ch), (Guide{{u"Evening News at Six", 0x1D00}, {u"Quiz Night", 0x1D00}}));

  // EIT-0 moves to 0x1D10, in the same table version.
  feedTwice(mgt(1, 0x1D10, 0), 0x1FFB);
  EXPECT_TRUE(ch->events.Empty());
  feedTwice(eit("Six O'Clock News", "Film: The Long Road", 0), 0x1D10);
  EXPECT_EQ(GuideOf(ch), (Guide{{u"Six O'Clock News", 0x1D10}, {u"Film: The Long Road", 0x1D10}}));

  // A new version of EIT-0 on its new PID.
  feedTwice(mgt(2, 0x1D10, 1), 0x1FFB);
  feedTwice(eit("Six O'Clock News", "Film: The Long Way Home", 1), 0x1D10);
  EXPECT_EQ(GuideOf(ch), (Guide{{u"Six O'Clock News", 0x1D10}, {u"Film: The Long Way Home", 0x1D10}}));

  // And back to 0x1D00, in the version that PID carried before the move.
  feedTwice(mgt(3, 0x1D00, 0), 0x1FFB);
  EXPECT_TRUE(ch->events.Empty());
  feedTwice(eit("Evening News", "Quiz Night Special", 0), 0x1D00);
  EXPECT_EQ(GuideOf(ch), (Guide{{u"Evening News", 0x1D00}, {u"Quiz Night Special", 0x1D00}}));
  EXPECT_EQ(Pids(), (std::vector<int>{0x1D00 << 8 | 0xCB, 0x1E80 << 8 | 0xCC}));
}

// Antenna channel 30 and cable channel 30 reach one tuner: two stations under one physical
// number, told apart by the channel map their sections are stamped with. Channels
// of both share source_id 1. Each station's tables change its own channels only: events, texts,
// the EIT count, and the guide a new MGT or EIT version drops, whichever map was tuned last.
TEST_F(TableHandlers, TwoChannelMapsOnOnePhysicalNumberKeepEachOthersGuide) {
  struct Map {
    uint8_t map, modulation;
  };
  constexpr Map kAntenna{0, 1}, kCable{1, 4};  // 8-VSB; 256-QAM
  auto feed = [&](const Bytes& s, uint16_t pid, Map at) { Feed(s, pid, kPhysical, at.map, at.modulation); };
  auto tune = [&] { graph.keptMgt[0] = 0; };  // what a tune does to the kept MGT
  constexpr uint32_t kSix = 1000000020, kHalfPast = kSix + 1800;
  auto eit = [](const char* six, const char* halfPast, uint8_t version) {
    return Eit(1, {{kSix, 1, PlainMultipleString(six)}, {kHalfPast, 2, PlainMultipleString(halfPast)}}, 0, version);
  };
  auto text = [](const ChannelNode* ch) { return ch->texts.Empty() ? u"" : std::u16string(ch->texts.First()->text); };

  graph.scanChannel = kPhysical;
  feed(Vct(Channel(30, 1, 3, 1, "ANT")), 0x1FFB, kAntenna);
  feed(Vct(Channel(80, 1, 3, 1, "CAB", 0x03), 1, kTableIdCvct), 0x1FFB, kCable);
  graph.scanChannel = 0;
  ChannelNode* antenna = Find(ChannelKey::Make(30, 1, kPhysical));
  ChannelNode* cable = Find(ChannelKey::Make(80, 1, kPhysical));
  ASSERT_TRUE(antenna && cable);

  const Bytes antennaMgt = MgtOf(0, {{0x0100, 0x1D00, 0}, {0x0004, 0x1E80}});
  const Bytes cableMgt = MgtOf(0, {{0x0100, 0x1D10, 0}, {0x0101, 0x1D11, 0}, {0x0004, 0x1E90}});
  feed(antennaMgt, 0x1FFB, kAntenna);
  feed(eit("Antenna News", "Antenna Quiz", 0), 0x1D00, kAntenna);
  feed(Ett(1u << 16, "Antenna station"), 0x1E80, kAntenna);
  EXPECT_TRUE(cable->events.Empty());
  EXPECT_TRUE(cable->texts.Empty());
  // The tune to the cable map; a section of the antenna's that was on its way comes after it.
  tune();
  feed(antennaMgt, 0x1FFB, kAntenna);
  feed(cableMgt, 0x1FFB, kCable);  // the same version number, of another multiplex
  EXPECT_EQ(Pids(), (std::vector<int>{0x1D10 << 8 | 0xCB, 0x1D11 << 8 | 0xCB, 0x1E90 << 8 | 0xCC}));
  feed(eit("Cable News", "Cable Film", 0), 0x1D10, kCable);
  feed(Ett(1u << 16, "Cable station"), 0x1E90, kCable);
  const Guide antennaGuide{{u"Antenna News", 0x1D00}, {u"Antenna Quiz", 0x1D00}};
  const Guide cableGuide{{u"Cable News", 0x1D10}, {u"Cable Film", 0x1D10}};
  EXPECT_EQ(GuideOf(antenna), antennaGuide);
  EXPECT_EQ(GuideOf(cable), cableGuide);
  EXPECT_EQ(text(antenna), u"Antenna station");
  EXPECT_EQ(text(cable), u"Cable station");
  EXPECT_EQ(antenna->record.eitCount, 1u);
  EXPECT_EQ(cable->record.eitCount, 2u);

  // Back on the antenna: its MGT again, then a new version of its EIT-0.
  tune();
  feed(antennaMgt, 0x1FFB, kAntenna);
  EXPECT_EQ(GuideOf(antenna), antennaGuide);
  EXPECT_EQ(GuideOf(cable), cableGuide);
  feed(MgtOf(1, {{0x0100, 0x1D00, 1}, {0x0004, 0x1E80}}), 0x1FFB, kAntenna);
  EXPECT_TRUE(antenna->events.Empty());
  EXPECT_EQ(GuideOf(cable), cableGuide);
  feed(eit("Antenna News", "Antenna Film", 1), 0x1D00, kAntenna);
  EXPECT_EQ(GuideOf(antenna), (Guide{{u"Antenna News", 0x1D00}, {u"Antenna Film", 0x1D00}}));

  // And the cable map's MGT once more leaves the antenna's new guide alone.
  tune();
  feed(cableMgt, 0x1FFB, kCable);
  EXPECT_EQ(GuideOf(antenna), (Guide{{u"Antenna News", 0x1D00}, {u"Antenna Film", 0x1D00}}));
  EXPECT_EQ(GuideOf(cable), cableGuide);
  EXPECT_EQ(antenna->record.eitCount, 1u);
  EXPECT_EQ(cable->record.eitCount, 2u);
  EXPECT_EQ(text(antenna), u"Antenna station");
}

// The other tables of one map leave the channels of the other map on the same physical number
// alone: a PMT (its program number is the other channel's too), a system time table, a DVB EIT.
TEST_F(TableHandlers, TablesOfOneMapLeaveTheOtherMapsChannelsAlone) {
  ChannelNode* antenna = AddChannel(ChannelKey::Make(30, 1, kPhysical), u"ANT", 1);
  ChannelNode* cable = AddChannel(ChannelKey::Make(80, 1, kPhysical), u"CAB", 1);
  cable->record.tune.channelMap = 1;
  cable->record.tune.modulation = 4;
  for (ChannelNode* ch : {antenna, cable}) {
    ch->record.programNumber = 3;
    ch->record.videoPid = ch->record.pcrPid = 0x31;
    ch->record.audioPid = 0x34;
  }
  auto atCable = [&](const Bytes& s, uint16_t pid) { Feed(s, pid, kPhysical, 1, 4); };
  atCable(Pat({{3, 0x30}}), 0);
  atCable(Pmt(3, 0x41, {{0x02, 0x41}, {0x81, 0x44}}), 0x30);
  atCable(Stt(1236854921, 18), 0x1FFB);
  atCable(DvbEitOf(0x4E, 0, {{0x180000, "News"}}), 0x12);

  EXPECT_EQ(cable->record.videoPid, 0x41u);
  EXPECT_EQ(cable->record.systemTime, 1236854921u);
  EXPECT_EQ(Titles(cable), (std::vector<std::u16string>{u"News"}));
  EXPECT_EQ(antenna->record.videoPid, 0x31u);
  EXPECT_EQ(antenna->record.audioPid, 0x34u);
  EXPECT_EQ(antenna->record.systemTime, 0u);
  EXPECT_EQ(antenna->record.gpsUtcOffset, 0);
  EXPECT_TRUE(antenna->events.Empty());
}

// The guide tunes a channel with the options' map and modulation, so a channel scanned with one
// modulation setting may be tuned with another on the same map: the same frequency, the same
// station. Its tables still reach it: a DVB channel made from the PAT (no virtual channel table
// ever refreshes its record) gets its PIDs and guide, an ATSC channel its EIT count, guide and
// system time without waiting for a VCT.
TEST_F(TableHandlers, TablesReachTheChannelsOfTheirMapWhateverModulationTheRecordsKeep) {
  ChannelNode* dvb = AddTestChannel(ChannelKey::Make(3, 0, kPhysical), u"DVB", 0);
  dvb->record.tune.channelMap = 4;
  dvb->record.tune.modulation = kModulationByteCofdmAuto;  // scanned with COFDM automatic
  dvb->record.programNumber = 3;
  auto atDvb = [&](const Bytes& s, uint16_t pid) { Feed(s, pid, kPhysical, 4, kModulationCofdm64Qam); };
  atDvb(Pat({{3, 0x100}}), 0);
  atDvb(Pmt(3, 0x101, {{0x02, 0x101}, {0x81, 0x102}}), 0x100);
  atDvb(DvbEitOf(0x4E, 0, {{0x180000, "News"}, {0x183000, "Quiz"}}), 0x12);
  EXPECT_EQ(dvb->record.videoPid, 0x101u);
  EXPECT_EQ(Titles(dvb), (std::vector<std::u16string>{u"News", u"Quiz"}));

  ChannelNode* atsc = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"ATSC", 1);  // scanned with 8-VSB
  auto atAtsc = [&](const Bytes& s, uint16_t pid) { Feed(s, pid, kPhysical, 0, kModulationVsbAuto); };
  atAtsc(MgtOf(0, {{0x0100, 0x1D00, 0}, {0x0101, 0x1D01, 0}, {0x0004, 0x1E80}}), 0x1FFB);
  atAtsc(Eit(1, {{1000000020, 1, PlainMultipleString("Evening News")}}), 0x1D00);
  atAtsc(Stt(1236854921, 18), 0x1FFB);
  EXPECT_EQ(atsc->record.eitCount, 2u);
  EXPECT_EQ(Titles(atsc), (std::vector<std::u16string>{u"Evening News"}));
  EXPECT_EQ(atsc->record.systemTime, 1236854921u);
}

// An MGT moves EIT-0 and the channel ETT to other PIDs and drops EIT-2. What the station still
// sends on the old PIDs meanwhile (the poll keeps a PID mapped until the next tune) changes
// nothing and is not kept; the new PIDs' events are taken, not kept out by old ones.
TEST_F(TableHandlers, LateSectionsFromPidsTheMgtNoLongerListsChangeNothing) {
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 1);
  constexpr uint32_t kSix = 1000000020, kHalfPast = kSix + 1800, kLate = kSix + 5 * 3600;
  const Bytes oldEit0 =
      Eit(1, {{kSix, 1, PlainMultipleString("Evening News")}, {kHalfPast, 2, PlainMultipleString("Quiz Night")}});
  const Bytes eit2 = Eit(1, {{kLate, 3, PlainMultipleString("Late Show")}});
  const Bytes oldText = Ett(1u << 16, "Old station text");
  Feed(MgtOf(0, {{0x0100, 0x1D00, 0}, {0x0101, 0x1D01, 0}, {0x0102, 0x1D02, 0}, {0x0004, 0x1E80}}), 0x1FFB);
  Feed(oldEit0, 0x1D00);
  Feed(eit2, 0x1D02);
  Feed(oldText, 0x1E80);
  ASSERT_EQ(Count(ch->events), 3u);

  Feed(MgtOf(1, {{0x0100, 0x1D10, 0}, {0x0101, 0x1D01, 0}, {0x0004, 0x1E90}}), 0x1FFB);
  ASSERT_TRUE(ch->events.Empty());
  Feed(Eit(1, {{kSix, 1, PlainMultipleString("Six O'Clock News")}}), 0x1D10);
  Feed(Ett(1u << 16, "New station text", 1), 0x1E90);
  const Guide moved{{u"Six O'Clock News", 0x1D10}};
  ASSERT_EQ(GuideOf(ch), moved);

  const auto stored = StoreContents();
  const struct {
    const char* what;
    Bytes section;
    uint16_t pid;
  } late[] = {
      {"EIT-0 from its old PID", oldEit0, 0x1D00},
      {"the dropped EIT-2", eit2, 0x1D02},
      {"the channel ETT from its old PID", oldText, 0x1E80},
      {"an ETT on EIT-0's new PID", oldText, 0x1D10},
  };
  for (const auto& l : late) {
    Feed(l.section, l.pid);
    EXPECT_EQ(GuideOf(ch), moved) << l.what;
    EXPECT_EQ(std::u16string(ch->texts.First()->text), u"New station text") << l.what;
    EXPECT_EQ(StoreContents(), stored) << l.what;
  }
  Feed(Eit(1, {{kSix, 1, PlainMultipleString("Six O'Clock News")}, {kHalfPast, 2, PlainMultipleString("Film")}}),
       0x1D10);
  EXPECT_EQ(GuideOf(ch), (Guide{{u"Six O'Clock News", 0x1D10}, {u"Film", 0x1D10}}));
}

// A multiplex with both kinds of guide: an ATSC MGT never drops DVB events, whatever PID and
// version it names for its EITs (here EIT-0 on the DVB EIT's own PID 0x12), while its own
// events still go.
TEST_F(TableHandlers, DvbEventsStayThroughAnAtscMgtOfTheSameMultiplex) {
  ChannelNode* dvb = AddChannel(ChannelKey::Make(3, 0, kPhysical), u"DVB", 0);
  dvb->record.programNumber = 3;
  ChannelNode* atsc = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"ATSC", 1);
  Feed(DvbEitOf(0x50, 0,
                {{0x180000, "News"}, {0x183000, "Quiz"}, {0x190000, "Film"}, {0x193000, "Sport"}, {0x200000, "Late"}}),
       0x12);
  ASSERT_EQ(Count(dvb->events), 5u);

  Feed(MgtOf(0, {{0x0100, 0x0012, 0}, {0x0004, 0x1E80}}), 0x1FFB);
  Feed(Eit(1, {{1000000020, 1, PlainMultipleString("ATSC News")}}), 0x12);
  ASSERT_EQ(Count(atsc->events), 1u);
  Feed(MgtOf(1, {{0x0100, 0x0012, 1}, {0x0004, 0x1E80}}), 0x1FFB);  // a new EIT-0 version
  EXPECT_TRUE(atsc->events.Empty());
  EXPECT_EQ(Count(dvb->events), 5u);
  Feed(MgtOf(2, {{0x0100, 0x1D00, 1}, {0x0004, 0x1E80}}), 0x1FFB);  // EIT-0 moved off 0x12
  EXPECT_EQ(Count(dvb->events), 5u);
  EXPECT_EQ(dvb->events.First()->tableId, 0x50);
}

// An MGT that lists no EIT at all (A/65 asks for EIT-0 to EIT-3 in every one) tells nothing
// about where they went: it moves none. The guide stays, and EITs are still read where they come.
TEST_F(TableHandlers, AnMgtThatListsNoEitMovesNone) {
  ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 1);
  Feed(MgtOf(0, {{0x0100, 0x1D00, 0}, {0x0004, 0x1E80}}), 0x1FFB);
  Feed(Eit(1, {{1000000020, 1, PlainMultipleString("News")}}), 0x1D00);
  Feed(MgtOf(1, {{0x0000, 0x1FFB}, {0x0004, 0x1E80}}), 0x1FFB);
  EXPECT_EQ(Titles(ch), (std::vector<std::u16string>{u"News"}));
  EXPECT_EQ(ch->record.eitCount, 0u);
  EXPECT_EQ(Pids(), (std::vector<int>{0x1E80 << 8 | 0xCC}));
  Feed(Eit(1, {{1000000020, 1, PlainMultipleString("News")}, {1000001820, 2, PlainMultipleString("Quiz")}}), 0x1D00);
  EXPECT_EQ(Titles(ch), (std::vector<std::u16string>{u"News", u"Quiz"}));
}

// The versions of a DVB EIT, each table of a service on its own (present/following 0x4E and each
// schedule table): a newer version replaces the events the channel holds of that table, both a
// retitled event and one the new version no longer carries; an older or the same version changes
// nothing. version_number wraps from 31 to 0, sections may come out of order, and a table met
// again after days away may have moved on by any number of versions.
TEST_F(TableHandlers, ANewerDvbEitVersionReplacesTheEventsOfItsTable) {
  struct Step {
    uint8_t tableId, version;
    DvbEvents events;
    uint8_t section = 0, lastSection = 0;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::u16string> titles;
  } cases[] = {
      {"a retitled event",
       {{0x50, 0, {{0x180000, "News"}, {0x183000, "Quiz"}}}, {0x50, 1, {{0x180000, "News"}, {0x183000, "Quiz Final"}}}},
       {u"News", u"Quiz Final"}},
      {"an event the new version no longer carries",
       {{0x50, 0, {{0x180000, "News"}, {0x183000, "Quiz"}, {0x190000, "Film"}}},
        {0x50, 1, {{0x180000, "News"}, {0x183000, "Long Film"}}}},
       {u"News", u"Long Film"}},
      {"a late section of the version replaced",
       {{0x50, 4, {{0x180000, "News"}, {0x183000, "Quiz"}}},
        {0x50, 5, {{0x180000, "News"}, {0x183000, "Quiz Final"}}},
        {0x50, 4, {{0x180000, "News"}, {0x183000, "Quiz"}}},
        {0x50, 3, {{0x180000, "Old News"}, {0x190000, "Old Film"}}}},
       {u"News", u"Quiz Final"}},
      {"the same version again only fills in",
       {{0x50, 1, {{0x180000, "News"}}}, {0x50, 1, {{0x180000, "Other News"}, {0x183000, "Quiz"}}}},
       {u"News", u"Quiz"}},
      {"from 31 round to 0, and 31 late",
       {{0x50, 31, {{0x180000, "News"}, {0x183000, "Quiz"}}},
        {0x50, 0, {{0x180000, "News"}, {0x183000, "Quiz Final"}}},
        {0x50, 31, {{0x180000, "News"}, {0x183000, "Quiz"}}}},
       {u"News", u"Quiz Final"}},
      {"the sections of a new version out of order",
       {{0x50, 0, {{0x180000, "News"}}, 0, 1},
        {0x50, 0, {{0x183000, "Quiz"}}, 1, 1},
        {0x50, 1, {{0x183000, "Quiz Final"}}, 1, 1},
        {0x50, 0, {{0x180000, "News"}}, 0, 1},
        {0x50, 1, {{0x180000, "News at Six"}}, 0, 1}},
       {u"News at Six", u"Quiz Final"}},
      {"present/following and schedule versions apart",
       {{0x50, 4, {{0x190000, "Film"}, {0x193000, "Late"}}},
        {0x4E, 9, {{0x180000, "News"}, {0x183000, "Quiz"}}},
        {0x4E, 10, {{0x183000, "Quiz"}, {0x190000, "Film"}}},
        {0x50, 5, {{0x190000, "Feature Film"}, {0x193000, "Late"}}}},
       {u"Quiz", u"Feature Film", u"Late"}},
      {"present/following after hours away, its version more than halfway round",
       {{0x4E, 3, {{0x180000, "News"}, {0x183000, "Quiz"}}},
        {0x4E, 22, {{0x230000, "Night News"}, {0x233000, "Weather"}}},
        {0x4E, 21, {{0x223000, "Talk"}, {0x230000, "Night News"}}}},
       {u"Night News", u"Weather"}},
      {"present/following after hours away, its version just behind",
       {{0x4E, 3, {{0x180000, "News"}, {0x183000, "Quiz"}}}, {0x4E, 2, {{0x230000, "Night News"}}}},
       {u"Night News"}},
      {"a schedule after days away, its version more than halfway round",
       {{0x50, 2, {{0x180000, "News"}, {0x183000, "Quiz"}}},
        {0x50, 20, {{5 * kDay | 0x180000, "Friday News"}, {5 * kDay | 0x183000, "Friday Quiz"}}}},
       {u"Friday News", u"Friday Quiz"}},
      {"a schedule after a day away, events of its old version still ahead",
       {{0x50, 2, {{0x180000, "News"}}, 0, 1},
        {0x50, 2, {{2 * kDay | 0x180000, "Sunday News"}}, 1, 1},
        {0x50, 20, {{kDay | 0x180000, "Saturday News"}}, 0, 1}},
       {u"Saturday News"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelNode* ch = AddChannel(ChannelKey::Make(3, 0, kPhysical), u"DVB", 0);
    ch->record.programNumber = 3;
    for (const Step& step : c.steps)
      Feed(DvbEitOf(step.tableId, step.version, step.events, step.section, step.lastSection), 0x12);
    EXPECT_EQ(Titles(ch), c.titles);
    FreeChannelList();
    ClearSectionStore();
  }
}

// Texts in a compression or mode that is not read, or cut short, never replace a good text or
// title: an extended text keeps the stored one, and an event that is new (its old version was
// removed by a new MGT version) is titled "(No Title)". An empty structure is an empty
// description, and no title.
TEST_F(TableHandlers, TextsThatDoNotDecodeNeverReplaceGoodText) {
  Bytes unknownCompression = PlainMultipleString("Words");
  unknownCompression[5] = 0x03;  // compression_type
  Bytes reservedMode = PlainMultipleString("Words");
  reservedMode[6] = 0x41;  // mode
  Bytes cutSegment = PlainMultipleString("Words");
  cutSegment.resize(cutSegment.size() - 2);
  const struct {
    const char* what;
    Bytes text;
    const char16_t* ett;  // the channel's text afterwards
  } kinds[] = {
      {"unknown compression", unknownCompression, u"Good description"},
      {"reserved mode", reservedMode, u"Good description"},
      {"empty structure", {0}, u""},
      {"cut segment", cutSegment, u"Good description"},
  };
  const uint32_t etm = 5u << 16 | 1 << 2 | 2;
  for (const auto& kind : kinds) {
    for (bool newMgtVersion : {false, true}) {
      SCOPED_TRACE(testing::Message() << kind.what << (newMgtVersion ? ", new MGT version" : ", same MGT version"));
      ChannelNode* ch = AddChannel(ChannelKey::Make(7, 1, kPhysical), u"A", 5);
      Feed(Mgt(1, {{0x0100, 0x1D00}, {0x0200, 0x1E00}}), 0x1FFB);
      Feed(Eit(5, {{1000000020, 1, PlainMultipleString("Good title")}}), 0x1D00);
      Feed(Ett(etm, "Good description"), 0x1E00);

      if (newMgtVersion) {
        MgtSection mgt;
        mgt.header = LongHeader(kTableIdMgt, 0, 2);
        mgt.tables_defined = 2;
        *mgt.tables.Add() = {0x0100, 0x1D00, 1, 100, {}};  // EIT-0 in version 1
        *mgt.tables.Add() = {0x0200, 0x1E00, 1, 100, {}};
        Feed(EncodeMgt(mgt), 0x1FFB);
        ASSERT_TRUE(ch->events.Empty());
      }
      AtscEitSection eit;
      eit.header = LongHeader(kTableIdAtscEit, 5, 1);
      eit.num_events_in_section = 1;
      *eit.events.Add() = {1, 1000000020, 0, 1800, kind.text, {}};
      Feed(EncodeAtscEit(eit), 0x1D00);
      Feed(EttOf(etm, kind.text, 1), 0x1E00);

      ASSERT_EQ(Count(ch->events), 1u);
      EXPECT_EQ(std::u16string(ch->events.First()->title), newMgtVersion ? u"(No Title)" : u"Good title");
      ASSERT_EQ(Count(ch->texts), 1u);
      EXPECT_EQ(std::u16string(ch->texts.First()->text), kind.ett);
      FreeChannelList();
      ClearSectionStore();
      graph.keptMgt[0] = 0;
    }
  }
}

// Sections that are not in force yet or past their table's last section: neither applied nor
// stored, for every table; the same sections in force are.
TEST_F(TableHandlers, SectionsNotInForceAreNeitherAppliedNorStored) {
  graph.scanChannel = kPhysical;
  Feed(Pat({{3, 0x30}}), 0);
  Feed(Pmt(3, 0x31, {{0x02, 0x31}, {0x81, 0x34}}), 0x30);
  Feed(Tvct(7, 1, 3, 5, "KQLN"), 0x1FFB);
  Feed(Mgt(1, {{0x0100, 0x1D00}, {0x0004, 0x1E80}}), 0x1FFB);
  Feed(Ett(5u << 16, "now"), 0x1E80);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  graph.ClearPsiPids();

  SdtSection sdt;
  sdt.header = LongHeader(kTableIdSdtActual, 0x1FE1, 1);
  DvbEitSection dvbEit;
  dvbEit.header = LongHeader(kTableIdDvbEitActual, 3, 1);
  SectionBuilder rrt;
  rrt.tableId = kTableIdRrt;
  rrt.version = 1;
  rrt.Bytes({0, 0});
  // Each table with something it would change.
  const struct {
    const char* table;
    Bytes section;
    uint16_t pid;
  } tables[] = {
      {"PAT", Pat({{3, 0x30}, {9, 0x90}}, 0x0ABC), 0},
      {"PMT", Pmt(3, 0x41, {{0x02, 0x41}, {0x81, 0x44}}, 1), 0x30},
      {"TVCT", Tvct(7, 1, 3, 5, "NEXT", 0x04, 2), 0x1FFB},
      {"MGT", Mgt(2, {{0x0100, 0x1D00}, {0x0004, 0x1E80}, {0x0101, 0x1D01}}), 0x1FFB},
      {"ATSC EIT", Eit(5, {{1000000020, 1}}), 0x1D00},
      {"ETT", Ett(5u << 16, "next", 1), 0x1E80},
      {"STT", Stt(1000, 18), 0x1FFB},
      {"SDT", EncodeSdt(sdt), 0x0011},
      {"DVB EIT", EncodeDvbEit(dvbEit), 0x0012},
      {"RRT", rrt.Build(), 0x1FFB},
  };
  const auto before = StoreContents();
  for (const auto& t : tables) {
    const struct {
      const char* what;
      Bytes section;
    } variants[] = {
        {"next", With(t.section, 5, t.section[5] & 0xFE)},             // current_next_indicator 0
        {"past the last section", With(With(t.section, 6, 2), 7, 1)},  // section 2 of a table whose last is 1
    };
    for (const auto& v : variants) {
      SCOPED_TRACE(testing::Message() << t.table << ", " << v.what);
      Feed(v.section, t.pid);
      EXPECT_EQ(StoreContents(), before);
      EXPECT_EQ(ch->record.videoPid, 0x31u);
      EXPECT_EQ(std::u16string(ch->record.name), u"KQLN");
      EXPECT_EQ(std::u16string(ch->texts.First()->text), u"now");
      EXPECT_TRUE(ch->events.Empty());
      EXPECT_EQ(ch->record.systemTime, 0u);
      EXPECT_EQ(SectionVersion(graph.keptMgt), 1);
      EXPECT_TRUE(Pids().empty());
    }
  }
  // In force, each one does its work.
  for (const auto& t : tables) Feed(t.section, t.pid);
  EXPECT_EQ(ch->record.videoPid, 0x41u);
  EXPECT_EQ(std::u16string(ch->record.name), u"NEXT");
  EXPECT_EQ(std::u16string(ch->texts.First()->text), u"next");
  EXPECT_FALSE(ch->events.Empty());
  EXPECT_EQ(ch->record.systemTime, 1000u);
  EXPECT_EQ(SectionVersion(graph.keptMgt), 2);
  EXPECT_FALSE(Pids().empty());
  for (uint8_t tableId : {0x42, 0x4E, 0xCA}) EXPECT_EQ(Stored(tableId), 1u) << int(tableId);
}

// The MGT comes before the TVCT makes the channels, and the same MGT version is not applied
// again: the channels get the EIT count of the MGT the graph keeps.
TEST_F(TableHandlers, AScanFedTheMgtBeforeTheTvctGivesItsChannelsTheEitCount) {
  graph.scanChannel = kPhysical;
  const Bytes mgt = Mgt(
      3, {{0x0000, 0x1FFB}, {0x0100, 0x1D00}, {0x0101, 0x1D01}, {0x0102, 0x1D02}, {0x0103, 0x1D03}, {0x0200, 0x1E00}});
  Feed(mgt, 0x1FFB);
  Feed(Tvct(7, 1, 3, 1), 0x1FFB);
  Feed(mgt, 0x1FFB);
  EXPECT_EQ(graph.eitCount, 4u);
  ChannelNode* ch = Find(ChannelKey::Make(7, 1, kPhysical));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->record.eitCount, 4u);
}

}  // namespace
