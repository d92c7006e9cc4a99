// The graph's side of the table sections: what its poll hands to OnSection reaches the handlers
// and lands in the graph itself (the handlers' own behaviour is tested in the host build).
#include <gtest/gtest.h>

#include "app/bda_filter_graph.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tests/tables/section_encoders.h"

namespace {

constexpr uint8_t kPhysical = 30;

void Feed(CBDAFilterGraph& graph, const Bytes& s, uint16_t pid) {
  graph.OnSection(s.data(), long(s.size()), 0, kPhysical, 1, 0x1FE1, pid);
}

TEST(GraphSections, SectionsWriteIntoTheGraphTheyCameFrom) {
  CBDAFilterGraph graph, other;
  graph.scanChannel = kPhysical;

  PatSection pat;
  pat.header = LongHeader(kTableIdPat, 0x1FE1);
  *pat.programs.Add() = {3, 0x30};
  Feed(graph, EncodePat(pat), kPidPat);

  MgtSection mgt;
  mgt.header = LongHeader(kTableIdMgt, 0, 4);
  mgt.tables_defined = 2;
  *mgt.tables.Add() = {kMgtTerrestrialVctCurrent, kPidAtscBase, 1, 100, {}};
  *mgt.tables.Add() = {kMgtEitFirst, 0x1D00, 1, 100, {}};
  const Bytes mgtBytes = EncodeMgt(mgt);
  Feed(graph, mgtBytes, kPidAtscBase);
  EXPECT_EQ(graph.keptMgt[0], kTableIdMgt);
  EXPECT_EQ(graph.eitCount, 1u);
  ASSERT_NE(graph.psiPids.First(), nullptr);
  EXPECT_EQ(graph.psiPids.First()->pid, 0x1D00);  // the MGT's list replaced the PAT's
  EXPECT_EQ(graph.psiPids.First()->tableId, kTableIdAtscEit);

  SttSection stt;
  stt.header = LongHeader(kTableIdStt);
  stt.system_time = 1236854921;
  Feed(graph, EncodeStt(stt), kPidAtscBase);
  EXPECT_EQ(graph.systemTime, 1236854921u);

  VctSection vct;
  vct.header = LongHeader(kTableIdTvct, 0x1FE1);
  vct.num_channels_in_section = 1;
  VctChannel* c = vct.channels.Add();
  c->short_name[0] = u'Q';
  c->major_channel_number = 7;
  c->minor_channel_number = 1;
  c->modulation_mode = 0x04;
  c->program_number = 3;
  Feed(graph, EncodeVct(vct), kPidAtscBase);
  EXPECT_FALSE(ChannelList.Empty());  // made because this graph scans

  // Nothing reached the other graph.
  EXPECT_EQ(other.keptMgt[0], 0);
  EXPECT_EQ(other.systemTime, 0u);
  EXPECT_EQ(other.psiPids.First(), nullptr);

  FreeChannelList();
  ClearSectionStore();
}

}  // namespace
