// What one table section costs through the dispatcher while the section store holds 13, 10,000
// or 30,000 sections: the same section received again and again, as a tuned channel repeats its
// tables several times a second. The 13 are the tuned physical channel's own tables (PAT, three
// PMTs, MGT, a TVCT of three channels, STT, three EITs, three ETTs); the others are event tables
// of many sources on other physical channels, as a long session across channels collects them.
// A handler whose lookups walked the store would cost more with every section stored; one that
// uses the store's keys costs about the same at every size.
#include <benchmark/benchmark.h>

#include <vector>

#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tests/tables/fake_table_target.h"
#include "tests/tables/section_encoders.h"

namespace {

constexpr uint8_t kPhysical = 30;
constexpr uint16_t kMgtPid = 0x1FFB;

struct Table {
  Bytes section;
  uint16_t pid;
};

Table Pat() {
  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1FE1);
  for (uint16_t program : {3, 4, 5}) *pat.programs.Add() = {program, uint16_t(program << 4)};
  return {EncodePat(pat), 0};
}

Table Pmt(uint16_t program) {
  PmtSection pmt;
  pmt.header = LongHeader(kTableIdPmt, program);
  pmt.PCR_PID = uint16_t(program << 4 | 1);
  *pmt.streams.Add() = {0x02, uint16_t(program << 4 | 1), {}};
  *pmt.streams.Add() = {0x81, uint16_t(program << 4 | 4), {}};
  return {EncodePmt(pmt), uint16_t(program << 4)};
}

Table Mgt() {
  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt, 0, 1);
  for (auto [type, pid] :
       {std::pair{0x0000, 0x1FFB}, {0x0004, 0x1E80}, {0x0100, 0x1D00}, {0x0101, 0x1D01}, {0x0200, 0x1E00}})
    *mgt.tables.Add() = {uint16_t(type), uint16_t(pid), 1, 100, {}};
  mgt.tables_defined = uint16_t(mgt.tables.size());
  return {EncodeMgt(mgt), kMgtPid};
}

Table Tvct() {
  VctSection vct;
  vct.header = LongHeader(kTableIdTvct, 0x1FE1, 1);
  for (uint16_t program : {3, 4, 5}) {
    VctChannel c{};
    const char16_t name[] = u"KQLN";
    for (size_t i = 0; i < 4; ++i) c.short_name[i] = name[i];
    c.major_channel_number = 7;
    c.minor_channel_number = uint16_t(program - 2);
    c.modulation_mode = 0x04;
    c.carrier_frequency = 569000000;
    c.channel_TSID = 0x1FE1;
    c.program_number = program;
    c.service_type = 2;
    c.source_id = program;
    *vct.channels.Add() = c;
  }
  vct.num_channels_in_section = uint8_t(vct.channels.size());
  return {EncodeVct(vct), kMgtPid};
}

Table Stt() {
  SttSection stt;
  stt.header = LongHeader(kTableIdStt);
  stt.system_time = 1300000000;
  stt.GPS_UTC_offset = 18;
  return {EncodeStt(stt), kMgtPid};
}

Table Eit(uint16_t sourceId) {
  const Bytes title = PlainMultipleString("Evening News");
  AtscEitSection eit;
  eit.header = LongHeader(kTableIdAtscEit, sourceId, 1);
  for (uint32_t k = 0; k < 4; ++k) *eit.events.Add() = {uint16_t(k + 1), 1300000000 + k * 1800, 0, 1800, title, {}};
  eit.num_events_in_section = uint8_t(eit.events.size());
  return {EncodeAtscEit(eit), 0x1D00};
}

Table Ett(uint16_t sourceId) {
  const Bytes message = PlainMultipleString("The day's news, weather and sport from the region.");
  EttSection ett;
  ett.header = LongHeader(kTableIdEtt);
  ett.ETM_id = uint32_t(sourceId) << 16 | 1 << 2 | 2;
  ett.extended_text_message = message;
  return {EncodeEtt(ett), 0x1E00};
}

// The tuned channel's tables, in the order a scan meets them.
const std::vector<Table>& OwnTables() {
  static const std::vector<Table> tables = {Pat(),  Pmt(3), Pmt(4), Pmt(5), Mgt(),  Tvct(), Stt(),
                                            Eit(3), Eit(4), Eit(5), Ett(3), Ett(4), Ett(5)};
  return tables;
}

// The n-th section of the rest of the store: an event table of one event, on one of eight other
// physical channels and 64 PIDs.
Bytes OtherSection(uint32_t n) {
  const Bytes title = PlainMultipleString("A programme");
  AtscEitSection eit;
  eit.header = LongHeader(kTableIdAtscEit, uint16_t(1 + n / 512));
  *eit.events.Add() = {uint16_t(n % 0x3FFF), 1300000000 + n * 60, 0, 1800, title, {}};
  eit.num_events_in_section = 1;
  return EncodeAtscEit(eit);
}

uint8_t OtherPhysical(uint32_t n) { return uint8_t(31 + n % 8); }
uint16_t OtherPid(uint32_t n) { return uint16_t(0x1D00 + n / 8 % 64); }

const std::vector<Bytes>& OtherSections() {
  static const std::vector<Bytes> sections = [] {
    std::vector<Bytes> out;
    for (uint32_t n = 0; n < 30000; ++n) out.push_back(OtherSection(n));
    return out;
  }();
  return sections;
}

// A store of `stored` sections and the tuned channel's three channels, as after a scan.
void Fill(FakeTableTarget& graph, size_t stored) {
  FreeChannelList();
  ClearSectionStore();
  graph.keptMgt[0] = 0;
  graph.scanChannel = kPhysical;
  for (const Table& t : OwnTables()) graph.OnSection(t.section, t.pid, kPhysical);
  graph.scanChannel = 0;
  const std::vector<Bytes>& others = OtherSections();
  for (uint32_t n = 0; n + OwnTables().size() < stored; ++n) graph.OnSection(others[n], OtherPid(n), OtherPhysical(n));
}

void BM_RepeatedSection(benchmark::State& state, size_t table) {
  FakeTableTarget graph;
  Fill(graph, size_t(state.range(0)));
  // The scan made the three channels, with their PIDs, events and texts.
  size_t ready = 0;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext())
    ready += channel->record.videoPid != kNoPid && !channel->events.Empty() && !channel->texts.Empty();
  if (ready != 3) state.SkipWithError("the scan did not make three channels with PIDs and a guide");
  const Table& t = OwnTables()[table];
  for (auto _ : state) graph.OnSection(t.section, t.pid, kPhysical);
  size_t stored = 0;
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (walk.TakeNext()) ++stored;
  state.counters["stored"] = double(stored);
  FreeChannelList();
  ClearSectionStore();
}

#define QUILLON_TABLE_BENCHMARK(name, table) \
  BENCHMARK_CAPTURE(BM_RepeatedSection, name, size_t(table))->Arg(13)->Arg(10000)->Arg(30000)

QUILLON_TABLE_BENCHMARK(PAT, 0);
QUILLON_TABLE_BENCHMARK(PMT, 1);
QUILLON_TABLE_BENCHMARK(MGT, 4);
QUILLON_TABLE_BENCHMARK(TVCT_3_channels, 5);
QUILLON_TABLE_BENCHMARK(STT, 6);
QUILLON_TABLE_BENCHMARK(EIT, 7);
QUILLON_TABLE_BENCHMARK(ETT, 10);

}  // namespace

BENCHMARK_MAIN();
