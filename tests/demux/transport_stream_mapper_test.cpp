#include "demux/transport_stream_mapper.h"

#include <gtest/gtest.h>

#include <random>

#include "demux/pcr_parser.h"
#include "demux/pes_stream_parser.h"
#include "demux/pat_section_parser.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// A transport stream that exercises the framing: PES packets on two PIDs, a PAT, PCR
// packets, adaptation fields with stuffing, a null packet, a continuity break and a duplicate.
Bytes SyntheticTs() {
  Bytes ts;
  uint8_t ccV = 0, ccA = 5, ccP = 0;
  Append(ts, Packetise(0, Bytes{0x00} + Section(0, 1, 0, {0x00, 0x01, 0xE0, 0x20}), ccP));
  Append(ts, PcrPacket(0x100, 900000, 12));
  for (int i = 0; i < 4; ++i) {
    Bytes video(400 + i * 97);
    for (size_t k = 0; k < video.size(); ++k) video[k] = uint8_t(k * 7 + i);
    Append(ts, Packetise(0x100, PesPacket(0xE0, video, 90000 + i * 3003, 0), ccV));
    Bytes audio(150 + i);
    for (size_t k = 0; k < audio.size(); ++k) audio[k] = uint8_t(k ^ i);
    Append(ts, Packetise(0x101, PesPacket(0xC0, audio, 90000 + i * 2160), ccA));
    Append(ts, TsPacket(0x1FFF, 0, {}));
  }
  Append(ts, TsPacket(0x101, uint8_t(ccA - 1), {1, 2, 3}));  // repeats the previous counter: a duplicate
  Append(ts, TsPacket(0x101, uint8_t(ccA + 3), {4, 5, 6}));
  Append(ts, PcrPacket(0x100, 990000, 0));
  return ts;
}

struct Outcome {
  std::vector<Seen> seen;
  std::vector<Delivered> video, audio, pat, pcr;
  int resyncs = 0;
};

Outcome RunTs(const Bytes& ts, const std::vector<size_t>& cuts) {
  FakeFilter filter;
  FakeClock clock;
  FakeTicks ticks;  // no time-out flush in the middle of a run
  CTransportStreamMapper mapper(100, &filter, nullptr, nullptr, &ticks);
  filter.mapper = &mapper;
  auto* recorder = new RecordingParser;
  auto* videoSource = new RecordingSource;
  auto* audioSource = new RecordingSource;
  auto* patSource = new RecordingSource;
  auto* pcrSource = new RecordingSource;
  HRESULT hr;
  auto* video = new CMpeg2PESStreamParser(videoSource, nullptr, &clock, 0x100, nullptr, nullptr, &hr, &ticks);
  auto* audio = new CMpeg2PESStreamParser(audioSource, nullptr, &clock, 0x101, nullptr, nullptr, &hr, &ticks);
  auto* pat = new CMpeg2PATSectionParser(-1, patSource, nullptr);
  auto* pcr = new CMpeg2PCRParser(pcrSource, nullptr);
  for (uint32_t pid : {0u, 0x100u, 0x101u, 0x1FFFu}) EXPECT_EQ(mapper.AddParser(pid, recorder), S_OK);
  mapper.AddParser(0x100, video);
  mapper.AddParser(0x101, audio);
  mapper.AddParser(0, pat);
  mapper.AddParser(0x100, pcr);
  size_t at = 0;
  for (size_t cut : cuts) {
    mapper.Process(nullptr, ts.data() + at, uint32_t(cut - at));
    at = cut;
  }
  mapper.Process(nullptr, ts.data() + at, uint32_t(ts.size() - at));
  video->FlushBuffer(&mapper.GetResyncRequest());
  audio->FlushBuffer(&mapper.GetResyncRequest());
  Outcome out{recorder->seen,   videoSource->units, audioSource->units,
              patSource->units, pcrSource->units,   filter.resyncs};
  // Positions count back from the end of the input sample, so they depend on the cut.
  for (auto& s : out.seen) s.position = 0;
  for (auto& u : out.pcr) u.bytes.resize(8);
  for (auto* p : std::initializer_list<CDemuxBaseParser*>{recorder, video, audio, pat, pcr}) p->Release();
  for (auto* s : {videoSource, audioSource, patSource, pcrSource}) s->Release();
  return out;
}

bool SameSeen(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].bytes != b[i].bytes || a[i].pid != b[i].pid || a[i].discontinuity != b[i].discontinuity ||
        a[i].duplicate != b[i].duplicate || a[i].unitStart != b[i].unitStart)
      return false;
  return true;
}

bool SameUnits(const std::vector<Delivered>& a, const std::vector<Delivered>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].bytes != b[i].bytes || a[i].discontinuity != b[i].discontinuity || a[i].timed != b[i].timed ||
        a[i].start != b[i].start)
      return false;
  return true;
}

void ExpectSame(const Outcome& whole, const Outcome& split, const std::string& where) {
  EXPECT_TRUE(SameSeen(whole.seen, split.seen)) << where;
  EXPECT_TRUE(SameUnits(whole.video, split.video)) << where;
  EXPECT_TRUE(SameUnits(whole.audio, split.audio)) << where;
  EXPECT_TRUE(SameUnits(whole.pat, split.pat)) << where;
  EXPECT_TRUE(SameUnits(whole.pcr, split.pcr)) << where;
  EXPECT_EQ(whole.resyncs, split.resyncs) << where;
}

TEST(TransportStreamMapper, OutputDoesNotDependOnWhereSamplesAreCut) {
  Bytes ts = SyntheticTs();
  Outcome whole = RunTs(ts, {});
  // The whole stream reaches the parsers: 4 video and 4 audio PES packets, one PAT, two PCRs.
  ASSERT_EQ(whole.video.size(), 4u);
  EXPECT_EQ(whole.audio.size(), 4u);
  EXPECT_EQ(whole.pat.size(), 1u);
  EXPECT_EQ(whole.pcr.size(), 2u);
  EXPECT_EQ(whole.seen.size(), ts.size() / 188);  // every packet has a recorder
  for (size_t cut = 1; cut < ts.size(); ++cut) {
    Outcome split = RunTs(ts, {cut});
    ExpectSame(whole, split, "cut at " + std::to_string(cut));
    if (HasFailure()) return;
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<size_t> cuts;
    size_t at = 0;
    while (true) {
      at += 1 + rng() % 400;
      if (at >= ts.size()) break;
      cuts.push_back(at);
    }
    ExpectSame(whole, RunTs(ts, cuts), "random round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

struct Rig {
  Rig() : mapper(100, &filter, nullptr, nullptr, &ticks) {
    filter.mapper = &mapper;
    mapper.AddParser(0x100, parser);
  }
  ~Rig() { parser->Release(); }
  void Feed(const Bytes& b) { mapper.Process(nullptr, b.data(), uint32_t(b.size())); }
  FakeFilter filter;
  FakeTicks ticks;
  CTransportStreamMapper mapper;
  RecordingParser* parser = new RecordingParser;
};

TEST(TransportStreamMapper, AdaptationFieldRules) {
  struct Case {
    const char* name;
    uint8_t afc;
    int afLength;
    Bytes afBody;  // flags and what follows, written from byte 5
    bool dispatched;
    uint32_t payloadOffset;  // 0: no payload
  };
  const Case cases[] = {
      {"afc 2, length 183", 2, 183, {0x00}, true, 0},
      {"afc 2, length 182", 2, 182, {0x00}, false, 0},
      {"afc 3, length 0", 3, 0, {}, true, 5},
      {"afc 3, length 182", 3, 182, {0x00}, true, 187},
      {"afc 3, length 183", 3, 183, {0x00}, false, 0},
      {"afc 2, length 184", 2, 184, {0x00}, false, 0},
      {"PCR needs 6 bytes, has 6", 3, 7, {0x10, 1, 2, 3, 4, 5, 6}, true, 12},
      {"PCR needs 6 bytes, has 5", 3, 6, {0x10, 1, 2, 3, 4, 5}, false, 0},
      {"private data fits", 3, 5, {0x02, 3, 9, 9, 9}, true, 10},
      {"private data one too long", 3, 5, {0x02, 4, 9, 9, 9}, false, 0},
      {"private length byte missing", 3, 1, {0x02}, false, 0},
      {"extension fits", 3, 4, {0x01, 2, 0, 0}, true, 9},
      {"extension one too long", 3, 4, {0x01, 3, 0, 0}, false, 0},
      {"splice countdown", 3, 2, {0x04, 0xFE}, true, 7},
      {"splice countdown missing", 3, 1, {0x04}, false, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    Bytes p = TsPacket(0x100, 0, {}, false, c.afc, c.afLength);
    for (size_t i = 0; i < c.afBody.size(); ++i) p[5 + i] = c.afBody[i];
    rig.Feed(p);
    ASSERT_EQ(rig.parser->seen.size(), c.dispatched ? 1u : 0u) << c.name;
    if (c.dispatched) {
      EXPECT_EQ(rig.parser->seen[0].bytes.size(), c.payloadOffset ? 188 - c.payloadOffset : 0) << c.name;
    }
  }
}

TEST(TransportStreamMapper, AdaptationFieldValues) {
  Bytes p = PcrPacket(0x100, 0x1ABCDEF01ull, 0x155);
  PacketInfo info;
  CTransportStreamMapper::ParseTransportHeader(p.data(), &info);
  ASSERT_TRUE(CTransportStreamMapper::ParseAdaptationField(p.data(), &info));
  EXPECT_EQ(info.pcrFlag, 1u);
  EXPECT_EQ(info.pcrBase, 0x1ABCDEF01ull);
  EXPECT_EQ(info.pcrExtension, 0x155u);
  EXPECT_EQ(info.stuffingBytes, 183u - 1 - 6);
  EXPECT_EQ(info.afterOptionalFields, p.data() + 12);
}

TEST(TransportStreamMapper, EachPacketsRecordHoldsOnlyItsOwnFields) {
  // The record handed to the parsers is reused from packet to packet: a packet without an
  // adaptation field, or without payload, must not show the fields of the packet before it.
  struct Keeper : RecordingParser {
    HRESULT ProcessPacket(CInputSample* s, const PacketInfo& packet, bool e, bool d, bool dup, bool u, int32_t pos,
                          ResyncRequest* r) override {
      records.push_back(packet);
      return RecordingParser::ProcessPacket(s, packet, e, d, dup, u, pos, r);
    }
    std::vector<PacketInfo> records;
  };
  Rig rig;
  auto* keeper = new Keeper;
  rig.mapper.AddParser(0x300, keeper);
  Bytes withPcr = PcrPacket(0x300, 0x1ABCDEF01ull, 0x155);
  withPcr[5] |= 0xC0;  // discontinuity and random access too
  Bytes plain = TsPacket(0x300, 1, {7, 8, 9});
  Bytes onlyField = TsPacket(0x300, 1, {}, false, 2, 183, 0x00);
  rig.Feed(withPcr + plain + withPcr + onlyField + plain);
  ASSERT_EQ(keeper->records.size(), 5u);
  for (size_t i : {1u, 4u}) {
    const PacketInfo& r = keeper->records[i];
    EXPECT_EQ(r.adaptationFieldControl, 1u) << i;
    EXPECT_EQ(r.adaptationFieldLength, 0u) << i;
    EXPECT_EQ(r.discontinuityIndicator + r.randomAccessIndicator + r.pcrFlag, 0u) << i;
    EXPECT_EQ(r.pcrBase + r.pcrExtension + r.stuffingBytes, 0u) << i;
    EXPECT_EQ(r.afterOptionalFields, nullptr) << i;
    EXPECT_EQ(r.payloadLength, 184u) << i;
  }
  const PacketInfo& field = keeper->records[3];
  EXPECT_EQ(field.payload, nullptr);
  EXPECT_EQ(field.payloadLength, 0u);
  EXPECT_EQ(field.pcrFlag + field.discontinuityIndicator + field.randomAccessIndicator, 0u);
  EXPECT_EQ(field.pcrBase, 0u);
  EXPECT_EQ(field.adaptationFieldLength, 183u);
  EXPECT_EQ(keeper->records[2].pcrBase, 0x1ABCDEF01ull);
  EXPECT_EQ(keeper->records[2].randomAccessIndicator, 1u);
  rig.mapper.RemoveParser(0x300, keeper);
  keeper->Release();
}

TEST(TransportStreamMapper, ContinuityAndDuplicates) {
  Rig rig;
  for (uint8_t cc : {3, 4, 4, 6}) rig.Feed(TsPacket(0x100, cc, {cc}));
  rig.Feed(TsPacket(0x100, 6, {}, false, 2));  // adaptation field only: counter unchanged
  rig.Feed(TsPacket(0x100, 7, {7}));
  auto& s = rig.parser->seen;
  ASSERT_EQ(s.size(), 6u);
  const bool broken[] = {true, false, true, true, false, false};  // the first packet of a new context breaks
  const bool duplicate[] = {false, false, true, false, false, false};
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].discontinuity, broken[i]) << i;
    EXPECT_EQ(s[i].duplicate, duplicate[i]) << i;
  }
}

TEST(TransportStreamMapper, NullPidNeverBreaksContinuity) {
  Rig rig;
  auto* nullParser = new RecordingParser;
  rig.mapper.AddParser(0x1FFF, nullParser);
  for (uint8_t cc : {0, 0, 9, 3}) rig.Feed(TsPacket(0x1FFF, cc, {}));
  ASSERT_EQ(nullParser->seen.size(), 4u);
  // Only the context's first dispatch carries its pending discontinuity.
  EXPECT_TRUE(nullParser->seen[0].discontinuity);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(nullParser->seen[i].discontinuity) << i;
  rig.mapper.RemoveParser(0x1FFF, nullParser);
  nullParser->Release();
}

TEST(TransportStreamMapper, PacketSplitAcrossSamplesKeepsItsCarryOver) {
  // A first sample of 100 bytes: the new mapper's pending resync is served before framing,
  // so the carried bytes survive and the packet completes with the next 88 bytes.
  Rig rig;
  Bytes p = TsPacket(0x100, 0, {1, 2, 3});
  rig.mapper.Process(nullptr, p.data(), 100);
  EXPECT_EQ(rig.filter.resyncs, 1);
  EXPECT_TRUE(rig.parser->seen.empty());
  rig.mapper.Process(nullptr, p.data() + 100, 88);
  ASSERT_EQ(rig.parser->seen.size(), 1u);
  EXPECT_EQ(rig.parser->seen[0].position, 0);
  EXPECT_EQ(rig.parser->seen[0].bytes[0], 1);
  EXPECT_EQ(rig.filter.resyncs, 1);
}

TEST(TransportStreamMapper, PositionCountsBytesAfterThePacket) {
  Rig rig;
  Bytes two = TsPacket(0x100, 0, {1});
  Append(two, TsPacket(0x100, 1, {2}));
  rig.Feed(two);
  ASSERT_EQ(rig.parser->seen.size(), 2u);
  EXPECT_EQ(rig.parser->seen[0].position, -188);
  EXPECT_EQ(rig.parser->seen[1].position, 0);
}

TEST(TransportStreamMapper, GarbageBeforeSyncIsSkipped) {
  DemuxStats* stats = new DemuxStats;
  struct Mem : CMpeg2SharedMem {
    HRESULT Create(const char*, uint32_t size) override {
      view_ = new uint8_t[size];
      size_ = size;
      return S_OK;
    }
    ~Mem() override { delete[] view_; }
  };
  ASSERT_EQ(CreateStatsSharedMemory(stats, true, DemuxStats::kTransport, [] { return (CMpeg2SharedMem*)new Mem; }),
            S_OK);
  FakeFilter filter;
  CTransportStreamMapper mapper(100, &filter, stats, nullptr);
  auto* parser = new RecordingParser;
  mapper.AddParser(0x100, parser);
  Bytes b(10, 0x11);
  Append(b, TsPacket(0x100, 0, {9}));
  mapper.Process(nullptr, b.data(), uint32_t(b.size()));
  ASSERT_EQ(parser->seen.size(), 1u);
  EXPECT_EQ(parser->seen[0].bytes[0], 9);
  EXPECT_EQ(stats->Read(DemuxStats::kSyncSearches), 1u);
  parser->Release();
  stats->Release();
}

TEST(TransportStreamMapper, StridePrefixIsSkippedAlsoWhenSplit) {
  Rig rig;
  rig.mapper.SetStride(4, 0);
  rig.mapper.Reset();
  Bytes b;
  for (uint8_t i = 0; i < 3; ++i) {
    Append(b, {0xDE, 0xAD, 0x47, 0x47});  // a prefix that even holds sync bytes
    Append(b, TsPacket(0x100, i, {i}));
  }
  rig.mapper.Process(nullptr, b.data(), 2);  // the first prefix split across samples
  rig.mapper.Process(nullptr, b.data() + 2, uint32_t(b.size() - 2));
  ASSERT_EQ(rig.parser->seen.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(rig.parser->seen[i].bytes[0], i);
}

// A stride set from inside a parser's call (a new media type while a sample is being handled)
// applies from the next packet on. The loop over whole packets leaves the rest of the sample to
// the general one, which must frame it as it frames samples too short for the fast loop; a
// resync that the same packet raised is served, as the general path serves it, before the next
// packet clears the request.
TEST(TransportStreamMapper, StrideSetDuringASampleFramesTheRestAsTheGeneralPathDoes) {
  struct Case {
    const char* name;
    uint32_t prefix, trailer;
  };
  const Case cases[] = {{"prefix", 4, 0}, {"trailer", 0, 16}, {"prefix and trailer", 4, 16}};
  for (const Case& c : cases) {
    // Three bare packets, then five inside the stride, whose bytes begin like a packet.
    Bytes b;
    for (uint8_t i = 0; i < 8; ++i) {
      if (i >= 3) Append(b, Bytes(c.prefix, 0x47));
      Append(b, TsPacket(0x100, i, {i}));
      if (i >= 3) Append(b, Bytes(c.trailer, 0x47));
    }
    auto run = [&](size_t sampleSize, bool raise, int* resyncs) {
      Rig rig;
      if (raise) rig.parser->raiseAt = 2;  // the packet that sets the stride breaks the time base too
      rig.parser->onPacket = [&] {
        if (rig.parser->seen.size() == 3) rig.mapper.SetStride(c.prefix, c.trailer);
      };
      for (size_t at = 0; at < b.size(); at += sampleSize)
        rig.mapper.Process(nullptr, b.data() + at, uint32_t(std::min(sampleSize, b.size() - at)));
      std::vector<Seen> seen = rig.parser->seen;
      for (Seen& s : seen) s.position = 0;  // counts from the end of the sample
      *resyncs = rig.filter.resyncs;
      return seen;
    };
    for (bool raise : {false, true}) {
      const std::string name = std::string(c.name) + (raise ? ", with a resync" : "");
      int wholeResyncs = 0, generalResyncs = 0;
      // The stride is set at byte 376 of the one sample; with 100-byte samples no sample holds a
      // whole packet: the general path alone.
      std::vector<Seen> whole = run(b.size(), raise, &wholeResyncs);
      std::vector<Seen> general = run(100, raise, &generalResyncs);
      ASSERT_EQ(general.size(), 8u) << name;
      for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(general[i].bytes[0], i) << name;
      EXPECT_TRUE(SameSeen(whole, general)) << name << ": " << whole.size() << " packets";
      // The new mapper's initial raise, and the packet's.
      EXPECT_EQ(generalResyncs, raise ? 2 : 1) << name;
      EXPECT_EQ(wholeResyncs, generalResyncs) << name;
    }
  }
}

TEST(TransportStreamMapper, IdentifierLimits) {
  FakeFilter filter;
  CTransportStreamMapper mapper(100, &filter, nullptr, nullptr);
  auto* parser = new RecordingParser;
  for (uint32_t pid = 0; pid < 255; ++pid) ASSERT_EQ(mapper.AddParser(pid, parser), S_OK);
  EXPECT_EQ(mapper.AddParser(300, parser), E_FAIL);  // the 256th identifier
  EXPECT_EQ(mapper.AddParser(8192, parser), E_INVALIDARG);
  // Freeing one identifier makes room again and the moved item still finds its packets.
  EXPECT_EQ(mapper.RemoveParser(3, parser), S_OK);
  EXPECT_EQ(mapper.AddParser(300, parser), S_OK);
  Bytes p = TsPacket(254, 0, {1});
  mapper.Process(nullptr, p.data(), 188);
  EXPECT_EQ(parser->seen.size(), 1u);
  EXPECT_EQ(mapper.RemoveParser(5000, parser), S_OK);  // no context: nothing to do
  parser->Release();
}

TEST(TransportStreamMapper, ResyncRequestIsServedOncePerRaise) {
  Rig rig;
  rig.parser->raiseAt = 1;  // the second packet breaks the time base
  Bytes b;
  for (uint8_t i = 0; i < 4; ++i) Append(b, TsPacket(0x100, i, {i}));
  rig.Feed(b);
  EXPECT_EQ(rig.parser->seen.size(), 4u);
  EXPECT_EQ(rig.filter.resyncs, 2);  // the new mapper's initial raise and the one raise
  rig.Feed(Bytes(50, 0x00));         // passes that hand on nothing do not ask again
  EXPECT_EQ(rig.filter.resyncs, 2);
}

TEST(TransportStreamMapper, TimeoutsFlushOldBuffersOnly) {
  Rig rig;
  auto* slow = new RecordingParser(150);
  auto* never = new RecordingParser;
  rig.mapper.AddParser(0x200, slow);
  rig.mapper.AddParser(0x201, never);
  slow->SetBufferTime(rig.ticks.now);
  Bytes p = TsPacket(0x100, 0, {});
  rig.ticks.now += 101;  // past the check threshold, not the parser's time-out
  rig.Feed(p);
  EXPECT_EQ(slow->flushes, 0);
  rig.ticks.now += 150;
  rig.Feed(p);
  EXPECT_EQ(slow->flushes, 1);
  EXPECT_EQ(slow->BufferTime(), rig.ticks.now);
  EXPECT_EQ(never->flushes, 0);
  rig.mapper.RemoveParser(0x200, slow);
  rig.mapper.RemoveParser(0x201, never);
  slow->Release();
  never->Release();
}

TEST(TransportStreamMapper, ParserRemovedDuringItsFlushStaysAliveUntilTheWalkEnds) {
  // Delivery leaves the controller lock, so another thread may unmap the parser being flushed.
  Rig rig;
  auto* a = new RecordingParser(150);
  auto* b = new RecordingParser(150);
  rig.mapper.AddParser(0x200, a);
  rig.mapper.AddParser(0x201, b);
  a->SetBufferTime(0);
  b->SetBufferTime(0);
  a->onFlush = [&] {
    rig.mapper.RemoveParser(0x200, a);
    rig.mapper.RemoveParser(0x201, b);
    a->Release();
    b->Release();
  };
  Bytes p = TsPacket(0x100, 0, {});
  rig.ticks.now += 1000;
  rig.Feed(p);  // ASan reports a use after free if the walk let go of the entries
  rig.ticks.now += 1000;
  rig.Feed(p);
}

TEST(TransportStreamMapper, ParserRemovedDuringDispatchIsUnlinkedAfterItsCall) {
  Rig rig;
  auto* second = new RecordingParser;
  auto* added = new RecordingParser;
  rig.mapper.AddParser(0x100, second);
  rig.parser->onPacket = [&] {
    if (rig.parser->seen.size() == 1) {
      rig.mapper.RemoveParser(0x100, second);
      rig.mapper.AddParser(0x100, added);  // behind the current entry: reached in this walk
    }
  };
  rig.Feed(TsPacket(0x100, 0, {1}));
  EXPECT_TRUE(second->seen.empty());
  EXPECT_EQ(added->seen.size(), 1u);
  rig.mapper.RemoveParser(0x100, added);
  second->Release();
  added->Release();
}

TEST(TransportStreamMapper, LastParserOfAPidRemovedDuringItsCall) {
  // The PID's context outlives the call that took its last parser away and goes after it; a
  // parser added again in the same call keeps it, and is reached in the same walk.
  for (bool addAgain : {false, true}) {
    Rig rig;
    auto* only = new RecordingParser;
    auto* later = new RecordingParser;
    rig.mapper.AddParser(0x200, only);
    only->onPacket = [&] {
      rig.mapper.RemoveParser(0x200, only);
      if (addAgain) rig.mapper.AddParser(0x200, later);
    };
    rig.Feed(TsPacket(0x200, 0, {1}));
    EXPECT_EQ(only->seen.size(), 1u);
    EXPECT_EQ(later->seen.size(), addAgain ? 1u : 0u);
    rig.Feed(TsPacket(0x200, 1, {2}));
    EXPECT_EQ(only->seen.size(), 1u);
    EXPECT_EQ(later->seen.size(), addAgain ? 2u : 0u);
    if (!addAgain) {
      // The context went with the call: a new one starts with a pending discontinuity.
      rig.mapper.AddParser(0x200, later);
      rig.Feed(TsPacket(0x200, 2, {3}));
      ASSERT_EQ(later->seen.size(), 1u);
      EXPECT_TRUE(later->seen[0].discontinuity);
    }
    rig.mapper.RemoveParser(0x200, later);
    only->Release();
    later->Release();
  }
}

}  // namespace
