// The time-shift writer's cores: the AC-3 framer, the one clock, and the program-stream muxer read
// back through the program-stream scanner.
#include "filters/program_stream_muxer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bounded_reader.h"
#include "filters/ac3_framer.h"
#include "filters/program_stream_scanner.h"
#include "filters/stream_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUILLON_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where the fixture's AC-3 frames start, found independently: every syncword, each frame's
// size checked against the distance to the next.
std::vector<uint64_t> SyncwordPositions(const Bytes& ac3) {
  std::vector<uint64_t> positions;
  for (size_t i = 0; i + 1 < ac3.size(); ++i)
    if (ac3[i] == 0x0B && ac3[i + 1] == 0x77) positions.push_back(i);
  return positions;
}

TEST(Ac3Framer, FrameSizes) {
  struct Case {
    unsigned fscod, frmsizecod;
    uint32_t bytes;
  } cases[] = {{0, 0, 128},   {0, 1, 128}, {0, 37, 2560}, {1, 8, 278}, {1, 9, 280},
               {1, 36, 2786}, {2, 0, 192}, {2, 37, 3840}, {3, 0, 0},   {0, 38, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Ac3Framer::FrameBytes(c.fscod, c.frmsizecod), c.bytes) << c.fscod << " " << c.frmsizecod;
}

TEST(Ac3Framer, FindsTheFramesWhateverTheCuts) {
  Bytes ac3 = ReadFixture("demux/audio.ac3");
  std::vector<uint64_t> expected = SyncwordPositions(ac3);
  ASSERT_EQ(expected.size(), 35u);
  for (size_t piece : {size_t(1), size_t(3), size_t(100), size_t(279), ac3.size()}) {
    SCOPED_TRACE(piece);
    Ac3Framer framer;
    // Junk before the first frame is skipped until a syncword.
    Bytes junk = {0x0B, 0x00, 0x77, 0x12, 0x0B};
    Bytes stream = junk;
    stream.insert(stream.end(), ac3.begin(), ac3.end());
    for (size_t at = 0; at < stream.size(); at += piece)
      framer.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    uint64_t first = 0;
    EXPECT_EQ(framer.FramesIn(0, stream.size(), &first), 35u);
    EXPECT_EQ(first, junk.size());
    EXPECT_EQ(framer.FramesIn(junk.size() + expected[3], junk.size() + expected[6] + 1, &first), 4u);
    EXPECT_EQ(first, junk.size() + expected[3]);
    EXPECT_EQ(framer.FramesIn(junk.size() + expected[6] + 1, junk.size() + expected[7], &first), 0u);
    EXPECT_EQ(first, 0u);
  }
}

TEST(StreamClock, OneClockAcrossJumps) {
  const int64_t s = 10000000;  // a second in 100 ns
  const int64_t t = StreamClock::kTicksPerSecond;
  StreamClock clock;
  EXPECT_EQ(clock.Map(-1), -1);
  EXPECT_EQ(clock.Map(5 * s), StreamClock::kStart) << "the first stamp starts the clock";
  EXPECT_EQ(clock.Map(6 * s), StreamClock::kStart + t);
  EXPECT_EQ(clock.Map(6 * s - s / 5), StreamClock::kStart + t - t / 5) << "a reordered frame is kept";
  EXPECT_EQ(clock.Latest(), StreamClock::kStart + t);
  int64_t before = clock.Latest();
  // A channel change: times start again at 0. Joined on one frame later.
  EXPECT_EQ(clock.Map(0), before + StreamClock::kGap);
  // A sample of the old line still in flight is not stamped.
  EXPECT_EQ(clock.Map(6 * s + s / 25), -1);
  EXPECT_EQ(clock.Map(s), before + StreamClock::kGap + t);
  // Far ahead after the settling time: a new line too.
  for (int64_t x = 2; x < 5; ++x) clock.Map(x * s);
  before = clock.Latest();
  EXPECT_EQ(clock.Map(100 * s), before + StreamClock::kGap);
  // A restart joins the next stamp on, wherever it lies.
  before = clock.Latest();
  clock.Restart();
  EXPECT_EQ(clock.Map(100 * s + s / 2), before + StreamClock::kGap);
  // The pack clock trails the data and never goes back.
  int64_t scr = clock.Scr();
  EXPECT_EQ(scr, clock.Latest() - StreamClock::kScrLead);
  clock.Map(100 * s);
  EXPECT_EQ(clock.Scr(), scr);
}

TEST(StreamClock, StragglersDoNotHoldTheClockForEver) {
  const int64_t s = 10000000;
  StreamClock clock;
  clock.Map(50 * s);
  clock.Map(0);  // a jump: rebased
  int stamped = 0;
  for (int i = 0; i < 100; ++i) stamped += clock.Map(80 * s) >= 0;  // another line at once
  EXPECT_GT(stamped, 0) << "after enough samples the new line is taken";
}

struct Scanned {
  Bytes video, ac3, text;
  std::vector<Bytes> texts;
  std::vector<int64_t> blockClocks;
};

Scanned Scan(const Bytes& file) {
  Scanned out;
  ProgramStreamScanner s;
  ProgramStreamScanner block;
  for (size_t at = 0; at < file.size(); at += 2048) {
    size_t n = std::min<size_t>(2048, file.size() - at);
    s.Put(file.data() + at, n);
    Bytes b(s.video.Count());
    s.video.Take(b.data(), b.size());
    out.video.insert(out.video.end(), b.begin(), b.end());
    b.resize(s.ac3.Count());
    s.ac3.Take(b.data(), b.size());
    out.ac3.insert(out.ac3.end(), b.begin(), b.end());
    if (s.text.Count()) {
      b.resize(s.text.Count());
      s.text.Take(b.data(), b.size());
      out.texts.push_back(b);
    }
    // Each block on its own, as the reader's binary search sees it.
    block.Reset();
    block.firstPackClock = block.lastPackClock = -1;
    block.Put(file.data() + at, n);
    out.blockClocks.push_back(block.firstPackClock);
  }
  return out;
}

TEST(ProgramStreamMuxer, WhatItWritesReadsBackWithAPackHeaderInEveryBlock) {
  Bytes video = ReadFixture("demux/video.m2v"), ac3 = ReadFixture("demux/audio.ac3");
  Ac3Framer framer;
  framer.Feed(ac3.data(), ac3.size());
  ProgramStreamMuxer mux;
  mux.StartFile();
  std::vector<Bytes> texts;
  for (size_t n : {size_t(22), size_t(2019), size_t(2020), size_t(2540), size_t(1000)}) {
    Bytes t(n);
    for (size_t i = 0; i < n; ++i) t[i] = uint8_t(i * 31 + n);
    texts.push_back(t);
  }
  size_t v = 0, a = 0, x = 0;
  int64_t clock = 27000000;
  // Units of uneven sizes, interleaved, the way a demultiplexer delivers them.
  const size_t videoUnits[] = {5000, 1, 2003, 2019, 2020, 6000, 333};
  const size_t audioUnits[] = {278, 556, 1, 2015, 2016, 100};
  for (int i = 0; v < video.size() || a < ac3.size(); ++i) {
    size_t nv = std::min(videoUnits[i % 7], video.size() - v);
    if (nv) mux.Video(video.data() + v, nv, clock + 9000, clock);
    v += nv;
    size_t na = std::min(audioUnits[i % 6], ac3.size() - a);
    if (na) mux.Ac3(ac3.data() + a, na, a % 2 ? -1 : clock, clock, framer, a);
    a += na;
    if (i % 4 == 0 && x < texts.size()) {
      mux.Text(texts[x].data(), texts[x].size(), clock, clock);
      ++x;
    }
    clock += 27000000 / 25;
  }
  ASSERT_EQ(x, texts.size());
  EXPECT_EQ(mux.out.size(), mux.Position());
  EXPECT_EQ(mux.out.size() % 2048, 0u);
  Scanned s = Scan(mux.out);
  EXPECT_EQ(s.video, video);
  EXPECT_EQ(s.ac3, ac3);
  EXPECT_EQ(s.texts, texts) << "each channel info sample comes back whole";
  int64_t last = -1;
  for (size_t b = 0; b < s.blockClocks.size(); ++b) {
    ASSERT_GE(s.blockClocks[b], 0) << "block " << b << " has no pack header";
    EXPECT_GE(s.blockClocks[b], last);
    last = s.blockClocks[b];
  }
}

// The AC-3 sub-stream header of each packet: the frames that start in its payload and a
// pointer to the first, counted from the pointer's last byte.
TEST(ProgramStreamMuxer, Ac3SubStreamHeadersCountTheFrames) {
  Bytes ac3 = ReadFixture("demux/audio.ac3");
  std::vector<uint64_t> starts = SyncwordPositions(ac3);
  Ac3Framer framer;
  ProgramStreamMuxer mux;
  uint64_t position = 0;
  for (size_t at = 0; at < ac3.size(); at += 3000) {
    size_t n = std::min<size_t>(3000, ac3.size() - at);
    framer.Feed(ac3.data() + at, n);
    mux.Ac3(ac3.data() + at, n, 0, 0, framer, position);
    position += n;
  }
  // Walk the packs: payload positions and their sub-stream headers.
  uint64_t payloadAt = 0;
  int packets = 0;
  for (size_t pack = 0; pack < mux.out.size(); pack += 2048) {
    BoundedReader r(mux.out.data() + pack, 2048);
    r.Skip(14);
    ASSERT_EQ(r.U32(), 0x1BDu);
    uint16_t length = r.U16();
    r.Skip(2);
    uint8_t headerData = r.U8();
    r.Skip(headerData);
    ASSERT_EQ(r.U8(), 0x80);
    unsigned frames = r.U8();
    unsigned pointer = r.U16();
    size_t payload = length - 3 - headerData - 4;
    unsigned expected = 0;
    uint64_t first = 0;
    for (uint64_t s : starts)
      if (s >= payloadAt && s < payloadAt + payload && expected++ == 0) first = s;
    EXPECT_EQ(frames, expected) << "packet " << packets;
    EXPECT_EQ(pointer, expected ? first - payloadAt + 1 : 0u) << "packet " << packets;
    payloadAt += payload;
    ++packets;
  }
  EXPECT_EQ(payloadAt, ac3.size());
  EXPECT_GT(packets, 4);
}

}  // namespace
