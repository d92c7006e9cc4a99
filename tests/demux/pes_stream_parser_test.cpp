#include "demux/pes_stream_parser.h"

#include <gtest/gtest.h>

#include "demux/transport_stream_mapper.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

Bytes Payload(size_t n, int seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + seed);
  return b;
}

// A PES parser fed through a transport mapper on PID 0x100.
struct TsRig {
  explicit TsRig(const StreamIdMapRecord* record = nullptr) : mapper(100, &filter, nullptr, nullptr, &ticks) {
    filter.mapper = &mapper;
    HRESULT hr;
    parser = new CMpeg2PESStreamParser(source, nullptr, &clock, 0x100, record, nullptr, &hr, &ticks);
    EXPECT_EQ(hr, S_OK);
    mapper.AddParser(0x100, parser);
  }
  ~TsRig() {
    mapper.RemoveParser(0x100, parser);
    parser->Release();
    source->Release();
  }
  void Feed(const Bytes& b) { mapper.Process(nullptr, b.data(), uint32_t(b.size())); }
  void FeedPes(const Bytes& pes) { Feed(Packetise(0x100, pes, cc)); }

  FakeFilter filter;
  FakeTicks ticks;
  FakeClock clock;
  CTransportStreamMapper mapper;
  RecordingSource* source = new RecordingSource;
  CMpeg2PESStreamParser* parser;
  uint8_t cc = 0;
};

TEST(PesStreamParser, UnboundedVideoPacketLeavesInFullBuffersAndTimeOutFlushes) {
  TsRig rig;
  Bytes video = Payload(150000);
  Bytes pes = PesPacket(0xE0, video, 90000, 0);
  Bytes ts = Packetise(0x100, pes, rig.cc);
  size_t half = (ts.size() / 188 - 20) * 188;  // most of it, then a pause
  rig.Feed(Bytes(ts.begin(), ts.begin() + long(half)));
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->units[0].bytes.size(), 65536u);
  EXPECT_EQ(rig.source->units[1].bytes.size(), 65536u);
  EXPECT_TRUE(rig.source->units[0].timed);
  EXPECT_EQ(rig.source->units[0].start, 10000000 + 1000000);  // PTS 1 s plus the 100 ms offset
  EXPECT_TRUE(rig.source->units[0].discontinuity);
  EXPECT_FALSE(rig.source->units[1].timed);
  EXPECT_FALSE(rig.source->units[1].discontinuity);
  rig.ticks.now += 300;  // past the 150 ms time-out and the check threshold
  rig.Feed(Bytes(ts.begin() + long(half), ts.begin() + long(half) + 188));
  ASSERT_EQ(rig.source->units.size(), 3u);
  rig.Feed(Bytes(ts.begin() + long(half) + 188, ts.end()));
  rig.FeedPes(PesPacket(0xE0, {1}, 93003, 0));  // the next unit start ends the packet
  ASSERT_EQ(rig.source->units.size(), 4u);
  Bytes joined = rig.source->Joined();
  EXPECT_EQ(joined, video);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(rig.source->units[i].timed) << i;
}

TEST(PesStreamParser, DropsUntilTheClockHasATimeBase) {
  TsRig rig;
  rig.clock.timeBaseKnown = false;
  rig.FeedPes(PesPacket(0xC0, Payload(100, 1), 9000));
  rig.FeedPes(PesPacket(0xC0, Payload(100, 2), 12000));
  EXPECT_TRUE(rig.source->units.empty());
  rig.clock.timeBaseKnown = true;
  rig.FeedPes(PesPacket(0xC0, Payload(100, 3), 15000));
  ASSERT_EQ(rig.source->units.size(), 1u);
  EXPECT_EQ(rig.source->units[0].bytes, Payload(100, 3));
  EXPECT_TRUE(rig.source->units[0].timed);
  EXPECT_TRUE(rig.source->units[0].discontinuity);
  // Once a stamped unit went out, the time base no longer gates.
  rig.clock.timeBaseKnown = false;
  rig.FeedPes(PesPacket(0xC0, Payload(100, 4), 18000));
  EXPECT_EQ(rig.source->units.size(), 2u);
  EXPECT_FALSE(rig.source->units[1].discontinuity);
}

TEST(PesStreamParser, AfterResyncDropsPacketsThatGoBackInTime) {
  struct Case {
    int64_t startMs;  // converted start after the resync (the last delivered start is 1000 ms + 100 ms offset)
    bool delivered;
  };
  // The window is 66 ms before the last delivered start, offset included.
  const Case cases[] = {{1035, true}, {1034, false}, {900, false}, {1200, true}};
  for (const Case& c : cases) {
    TsRig rig;
    rig.clock.rule = [&](uint64_t pts) { return pts == 1 ? 10000000 : c.startMs * 10000; };
    rig.FeedPes(PesPacket(0xC0, {1}, 1));
    ASSERT_EQ(rig.source->units.size(), 1u);
    rig.parser->Resync();
    rig.FeedPes(PesPacket(0xC0, {2}, 2));
    rig.clock.rule = [](uint64_t) { return 20000000; };
    rig.FeedPes(PesPacket(0xC0, {3}, 3));
    size_t expected = c.delivered ? 3 : 2;
    ASSERT_EQ(rig.source->units.size(), expected) << c.startMs;
    EXPECT_TRUE(rig.source->units[1].discontinuity) << c.startMs;
    EXPECT_EQ(rig.source->units[1].bytes[0], c.delivered ? 2 : 3) << c.startMs;
  }
}

TEST(PesStreamParser, PaddingStreamIsNeverDelivered) {
  TsRig rig;
  rig.FeedPes(PesPacket(0xC0, {1}, 9000));
  rig.FeedPes(PesPacket(0xBE, Bytes(300, 0xFF)));
  rig.FeedPes(PesPacket(0xC0, {2}, 12000));
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->Joined(), (Bytes{1, 2}));
}

TEST(PesStreamParser, SubStreamFilterKeepsOneSubStreamAndCompletesUnitsAtOnce) {
  StreamIdMapRecord record{0x80, 4};
  TsRig rig(&record);
  Bytes ac3 = {0x80, 1, 0, 1, 10, 11, 12};
  Bytes other = {0x81, 1, 0, 1, 20, 21, 22};
  rig.FeedPes(PesPacket(0xBD, ac3, 9000));
  // Skipped sub-stream bytes count towards PES_packet_length: the unit is out before the next
  // unit start arrives, so the last unit of a stream is not lost.
  ASSERT_EQ(rig.source->units.size(), 1u);
  EXPECT_EQ(rig.source->units[0].bytes, (Bytes{10, 11, 12}));
  rig.FeedPes(PesPacket(0xBD, other, 12000));
  rig.FeedPes(PesPacket(0xBD, ac3, 15000));
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->Joined(), (Bytes{10, 11, 12, 10, 11, 12}));
}

TEST(PesStreamParser, PtsIsReadOnlyWhenTheHeaderDataCoversIt) {
  TsRig rig;
  rig.FeedPes(PesPacket(0xC0, {1}, 9000));
  // PTS flag set but PES_header_data_length 2: the payload must not be read as a PTS.
  Bytes pes = {0, 0, 1, 0xC0, 0, 8, 0x80, 0x80, 2, 0xFF, 0xFF, 0x21, 0, 1};
  rig.FeedPes(pes);
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_FALSE(rig.source->units[1].timed);
  EXPECT_EQ(rig.source->units[1].bytes, (Bytes{0x21, 0, 1}));
}

TEST(PesStreamParser, BrokenPacketsDropTheUnitInProgress) {
  TsRig rig;
  rig.FeedPes(PesPacket(0xC0, {1}, 9000));
  Bytes pes = PesPacket(0xC0, Payload(300), 12000);
  Bytes ts = Packetise(0x100, pes, rig.cc);
  ts[188 + 1] |= 0x80;  // transport error in the second packet
  rig.Feed(ts);
  rig.FeedPes(PesPacket(0xC0, {3}, 15000));
  ASSERT_EQ(rig.source->units.size(), 2u);
  EXPECT_EQ(rig.source->units[1].bytes, Bytes{3});
  EXPECT_TRUE(rig.source->units[1].discontinuity);
  // A header with a wrong start code fails too.
  Bytes bad = PesPacket(0xC0, {4}, 18000);
  bad[2] = 2;
  rig.FeedPes(bad);
  rig.FeedPes(PesPacket(0xC0, {5}, 21000));
  ASSERT_EQ(rig.source->units.size(), 3u);
  EXPECT_EQ(rig.source->units[2].bytes, Bytes{5});
}

TEST(PesStreamParser, ConstructionChecksTheSubStreamRecord) {
  FakeClock clock;
  auto* source = new RecordingSource;
  struct Case {
    StreamIdMapRecord record;
    HRESULT expected;
  };
  const Case cases[] = {{{0x80, 10}, S_OK},
                        {{0x80, 11}, E_INVALIDARG},
                        {{256, 0}, E_INVALIDARG},
                        {{CMpeg2PESStreamParser::kNoFilter, 4}, S_OK}};
  for (const Case& c : cases) {
    HRESULT hr;
    auto* parser = new CMpeg2PESStreamParser(source, nullptr, &clock, 0xBD, &c.record, nullptr, &hr);
    EXPECT_EQ(hr, c.expected);
    parser->Release();
  }
  EXPECT_EQ(clock.created, clock.deleted);
  source->Release();
}

}  // namespace
