/*
 * Checks the shared-memory counters of the demultiplexer, from the creation of the block to what
 * mappers and parsers add to it. A test makes a DemuxStats and asks CreateStatsSharedMemory for a
 * block, with HeapMem::Make standing in for a real mapping. The counting tests then call
 * CountPacket directly or feed hand-built packets through a mapper, and read back totals with Read
 * and the figures of one PID or stream id with ReadEntry. The kind given at creation, kTransport
 * or kProgram, decides which set of fields applies, so a test must create the block before it
 * counts.
 */
#include "demux/demux_stats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "demux/non_versioned_psi_parse.h"
#include "demux/pes_stream_parser.h"
#include "demux/program_stream_mapper.h"
#include "demux/transport_stream_mapper.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// Shared memory in the heap; `shortBy` makes the view smaller than asked (a mapping of that name
// that someone else created smaller).
struct HeapMem : CMpeg2SharedMem {
  // Static, so it outlives a test: whoever changes it must put it back to 0, or later blocks come
  // out short as well.
  static inline uint32_t shortBy = 0;
  HRESULT Create(const char*, uint32_t size) override {
    // Create still reports S_OK for a short view, so only a comparison of sizes by the caller can
    // notice it.
    size_ = size - shortBy;
    view_ = new uint8_t[size_];
    // The non-zero fill stands for stale memory: a counter that reads 0 later must have been
    // cleared by the code under test.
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
  // An enabled call with kind 3 also succeeds without giving a block, so S_OK alone does not mean
  // that there are counters.
  EXPECT_EQ(CreateStatsSharedMemory(stats, true, 3, HeapMem::Make), S_OK);
  EXPECT_EQ(stats->Counters(), nullptr);
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kTransport, HeapMem::Make), S_OK);
  ASSERT_NE(stats->Counters(), nullptr);
  EXPECT_EQ(stats->Size(), 393528u);
  EXPECT_EQ(stats->TransportCounters(), stats->Counters());
  EXPECT_EQ(stats->ProgramCounters(), nullptr);
  const uint8_t tag[8] = {2, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(stats->Counters(), tag, 8), 0);
  // The last byte of the 393528-byte view. It was 0xCC after Create, so a 0 here shows that the
  // clearing reaches the end.
  EXPECT_EQ(stats->Counters()[393527], 0);
  stats->Release();
}

TEST(DemuxStats, RefusesAViewSmallerThanTheLayout) {
  DemuxStats* stats = new DemuxStats;
  HeapMem::shortBy = 8;
  // EXPECT and not ASSERT, so that a failure here still reaches the line that resets shortBy.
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
  // Counters 0 to 9 follow each other without a gap, and only the first packet starts a unit.
  for (uint8_t cc = 0; cc < 10; ++cc) Append(ts, TsPacket(0x100, cc, {cc}, cc == 0));
  Append(ts, TsPacket(0x100, 9, {}, false, 2));  // adaptation field only: no continuity check
  Append(ts, TsPacket(0x1FFF, 3, {}));           // null packets: counted, never compared
  Append(ts, TsPacket(0x1FFF, 3, {}));
  Append(ts, TsPacket(0x101, 0, {}, false, 1, -1, 0, true));
  mapper.Process(nullptr, ts.data(), uint32_t(ts.size()));
  // 10 payload packets, 1 with an adaptation field only, 2 null packets and 1 with the error flag
  // make 14; the first two groups give the 11 of PID 0x100.
  EXPECT_EQ(stats->Read(DemuxStats::kPackets), 14u);
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidPackets), 11u);
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidDiscontinuities), 1u);  // the first one
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidUnitStarts), 1u);
  EXPECT_EQ(stats->ReadEntry(0x1FFF, DemuxStats::kPidPackets), 2u);
  EXPECT_EQ(stats->ReadEntry(0x1FFF, DemuxStats::kPidDiscontinuities), 0u);
  EXPECT_EQ(stats->ReadEntry(0x101, DemuxStats::kPidTransportErrors), 1u);
  // One break is the first packet on 0x100, the other the first on 0x101: a PID with no expected
  // counter yet counts as broken.
  EXPECT_EQ(stats->Read(DemuxStats::kDiscontinuities), 2u);
  EXPECT_EQ(stats->Read(DemuxStats::kTransportErrors), 1u);
  EXPECT_EQ(stats->Read(DemuxStats::kUnitStarts), 1u);
  stats->ResetCounters();
  EXPECT_EQ(stats->Read(DemuxStats::kPackets), 0u);
  // After a reset the expected counters start over: the next packet counts as a break.
  Bytes again = TsPacket(0x100, 10, {});
  // Counter 10 would follow the earlier 9 without a gap, so the break counted below can only come
  // from the reset.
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
  // These 20 bytes begin with the start code 00 00 01 BA, so the piece counts as a unit of id 0xBA
  // and as a pack header.
  stats->CountPacket(piece, 0xBA);
  piece.packetLength = 3;  // a piece shorter than a start code: no unit for its id
  stats->CountPacket(piece, 0xE0);
  EXPECT_EQ(stats->Read(DemuxStats::kPackets), 2u);
  // 20 + 3: the short piece still adds to the packet and byte totals, though not to the units of
  // 0xE0.
  EXPECT_EQ(stats->Read(DemuxStats::kProgramBytes), 23u);
  EXPECT_EQ(stats->Read(DemuxStats::kPackHeaders), 1u);
  EXPECT_EQ(stats->ReadEntry(0xBA, DemuxStats::kIdUnits), 1u);
  EXPECT_EQ(stats->ReadEntry(0xBA, DemuxStats::kIdBytes), 20u);
  EXPECT_EQ(stats->ReadEntry(0xE0, DemuxStats::kIdUnits), 0u);
  stats->Release();
}

// What the parsers add: the last PTS of each kind, packets per PID given to a parser, section
// errors; and a section parser in a program stream leaves the pack-header count alone.
TEST(DemuxStats, ParserFields) {
  DemuxStats* stats = new DemuxStats;
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kTransport, HeapMem::Make), S_OK);
  FakeFilter filter;
  FakeClock clock;
  CTransportStreamMapper mapper(100, &filter, stats, nullptr);
  filter.mapper = &mapper;
  auto* source = new RecordingSource(0, stats);
  HRESULT hr;
  auto* video = new CMpeg2PESStreamParser(source, stats, &clock, 0x100, nullptr, nullptr, &hr);
  auto* audio = new CMpeg2PESStreamParser(source, stats, &clock, 0x101, nullptr, nullptr, &hr);
  auto* sections = new CMpeg2NonVersionedPSIParse(source, stats);
  mapper.AddParser(0x100, video);
  mapper.AddParser(0x101, audio);
  mapper.AddParser(0x30, sections);
  uint8_t cc0 = 0, cc1 = 0;
  // The PTS needs 33 bits, so a counter that kept only 32 would lose its top bit. With a 14-byte
  // PES header the 300 payload bytes make 314, more than the 184 that one transport packet
  // carries, hence two parser packets on 0x100.
  Bytes ts = Packetise(0x100, PesPacket(0xE0, Bytes(300, 1), 0x1F0000001ll), cc0);
  Append(ts, Packetise(0x101, PesPacket(0xC0, Bytes(10, 2), 90000), cc1));
  Bytes bad = TsPacket(0x30, 0, {}, true);
  // 4 header bytes, the pointer byte itself and 183 skipped bytes fill the 188-byte packet
  // exactly.
  bad[4] = 183;  // a pointer_field that leaves no section byte
  Append(ts, bad);
  mapper.Process(nullptr, ts.data(), uint32_t(ts.size()));
  EXPECT_EQ(stats->Read(DemuxStats::kLastVideoPts), 0x1F0000001u);
  EXPECT_EQ(stats->Read(DemuxStats::kLastAudioPts), 90000u);
  EXPECT_EQ(stats->ReadEntry(0x100, DemuxStats::kPidParserPackets), 2u);
  EXPECT_EQ(stats->ReadEntry(0x101, DemuxStats::kPidParserPackets), 1u);
  EXPECT_EQ(stats->ReadEntry(0x30, DemuxStats::kPidParserPackets), 1u);
  // The faulty packet counts both as a section packet and as a section error.
  EXPECT_EQ(stats->Read(DemuxStats::kSectionPackets), 1u);
  EXPECT_EQ(stats->Read(DemuxStats::kSectionErrors), 1u);
  // Each parser leaves the mapper before its reference is dropped, so the mapper holds no pointer
  // to a released parser. The source goes after the parsers that were built on it.
  for (auto [pid, parser] : {std::pair<uint32_t, CDemuxBaseParser*>{0x100, video}, {0x101, audio}, {0x30, sections}}) {
    mapper.RemoveParser(pid, parser);
    parser->Release();
  }
  source->Release();
  stats->Release();

  // The second half starts with a fresh block, because the first one is laid out for a transport
  // stream.
  stats = new DemuxStats;
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kProgram, HeapMem::Make), S_OK);
  CProgramStreamMapper program(&filter, stats);
  source = new RecordingSource(0, stats);
  sections = new CMpeg2NonVersionedPSIParse(source, stats);
  program.AddParser(0xBC, sections);
  Bytes ps = PackHeader(1, 0) + PesPacket(0xBC, Bytes(20, 0)) + PackHeader(2, 0) + PesPacket(0xBC, Bytes(20, 0));
  program.Process(nullptr, ps.data(), uint32_t(ps.size()));
  // Two pack headers and two 0xBC packets went in, so both counts must be 2, each from its own
  // kind of piece.
  EXPECT_EQ(stats->Read(DemuxStats::kPackHeaders), 2u);
  EXPECT_EQ(stats->ReadEntry(0xBC, DemuxStats::kIdParserPackets), 2u);
  program.RemoveParser(0xBC, sections);
  sections->Release();
  source->Release();
  stats->Release();
}

}  // namespace
