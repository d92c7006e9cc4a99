#include "demux/demux_stats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "demux/transport_stream_mapper.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// Shared memory in the heap; `shortBy` makes the view smaller than asked (a mapping of that name
// that someone else created smaller).
struct HeapMem : CMpeg2SharedMem {
  static inline uint32_t shortBy = 0;
  HRESULT Create(const char*, uint32_t size) override {
    size_ = size - shortBy;
    view_ = new uint8_t[size_];
    std::memset(view_, 0xCC, size_);
    return S_OK;
  }
  ~HeapMem() override { delete[] view_; }
  static CMpeg2SharedMem* Make() { return new HeapMem; }
};

TEST(DemuxStats, CountersOnlyWhenEnabled) {
  DemuxStats* stats = new DemuxStats;
  EXPECT_EQ(CreateStatsSharedMemory(stats, false, DemuxStats::kTransport, HeapMem::Make), S_OK);
  EXPECT_EQ(stats->Counters(), nullptr);
  stats->Add(DemuxStats::kPackets);  // no counter block: nothing happens
  EXPECT_EQ(CreateStatsSharedMemory(stats, true, 3, HeapMem::Make), S_OK);
  EXPECT_EQ(stats->Counters(), nullptr);
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kTransport, HeapMem::Make), S_OK);
  ASSERT_NE(stats->Counters(), nullptr);
  EXPECT_EQ(stats->Size(), 393528u);
  EXPECT_EQ(stats->TransportCounters(), stats->Counters());
  EXPECT_EQ(stats->ProgramCounters(), nullptr);
  const uint8_t tag[8] = {2, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(stats->Counters(), tag, 8), 0);
  EXPECT_EQ(stats->Counters()[393527], 0);
  stats->Release();
}

TEST(DemuxStats, RefusesAViewSmallerThanTheLayout) {
  DemuxStats* stats = new DemuxStats;
  HeapMem::shortBy = 8;
  EXPECT_TRUE(FAILED(CreateStatsSharedMemory(stats, true, DemuxStats::kProgram, HeapMem::Make)));
  HeapMem::shortBy = 0;
  EXPECT_EQ(stats->Counters(), nullptr);
  stats->Release();
}

TEST(DemuxStats, TransportPacketCounts) {
  DemuxStats* stats = new DemuxStats;
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kTransport, HeapMem::Make), S_OK);
  FakeFilter filter;
  CTransportStreamMapper mapper(100, &filter, stats, nullptr);
  Bytes ts;
  for (uint8_t cc = 0; cc < 10; ++cc) Append(ts, TsPacket(0x100, cc, {cc}, cc == 0));
  Append(ts, TsPacket(0x100, 9, {}, false, 2));  // adaptation field only: no continuity check
  Append(ts, TsPacket(0x1FFF, 3, {}));           // null packets: counted, never compared
  Append(ts, TsPacket(0x1FFF, 3, {}));
  Append(ts, TsPacket(0x101, 0, {}, false, 1, -1, 0, true));
  mapper.Process(nullptr, ts.data(), uint32_t(ts.size()));
  EXPECT_EQ(stats->Read(DemuxStats::kPackets), 14u);
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidPackets), 11u);
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidDiscontinuities), 1u);  // the first one
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidUnitStarts), 1u);
  EXPECT_EQ(stats->ReadEntry(0x1FFF, DemuxStats::kPidPackets), 2u);
  EXPECT_EQ(stats->ReadEntry(0x1FFF, DemuxStats::kPidDiscontinuities), 0u);
  EXPECT_EQ(stats->ReadEntry(0x101, DemuxStats::kPidTransportErrors), 1u);
  EXPECT_EQ(stats->Read(DemuxStats::kDiscontinuities), 2u);
  EXPECT_EQ(stats->Read(DemuxStats::kTransportErrors), 1u);
  EXPECT_EQ(stats->Read(DemuxStats::kUnitStarts), 1u);
  stats->ResetCounters();
  EXPECT_EQ(stats->Read(DemuxStats::kPackets), 0u);
  // After a reset the expected counters start over: the next packet counts as a break.
  Bytes again = TsPacket(0x100, 10, {});
  mapper.Process(nullptr, again.data(), 188);
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidDiscontinuities), 1u);
  stats->Release();
}

TEST(DemuxStats, ProgramPieceCounts) {
  DemuxStats* stats = new DemuxStats;
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kProgram, HeapMem::Make), S_OK);
  PacketInfo piece;
  uint8_t bytes[20] = {0, 0, 1, 0xBA};
  piece.packet = bytes;
  piece.packetLength = 20;
  stats->CountPacket(piece, 0xBA);
  piece.packetLength = 3;  // a piece shorter than a start code: no unit for its id
  stats->CountPacket(piece, 0xE0);
  EXPECT_EQ(stats->Read(DemuxStats::kPackets), 2u);
  EXPECT_EQ(stats->Read(DemuxStats::kProgramBytes), 23u);
  EXPECT_EQ(stats->Read(DemuxStats::kPackHeaders), 1u);
  EXPECT_EQ(stats->ReadEntry(0xBA, DemuxStats::kIdUnits), 1u);
  EXPECT_EQ(stats->ReadEntry(0xBA, DemuxStats::kIdBytes), 20u);
  EXPECT_EQ(stats->ReadEntry(0xE0, DemuxStats::kIdUnits), 0u);
  stats->Release();
}

}  // namespace
