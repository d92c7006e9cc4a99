/*
 * Feeds program streams to the mapper and checks what the parsers registered on it receive. The
 * main test builds one synthetic stream, runs it whole, then again cut at every byte and at random
 * places, and requires the same units, flags and start times each time. Recording parsers show
 * what the mapper hands on, while real PES and SCR parsers beside them show what reaches the
 * sources. The smaller tests use a rig with one stream parser and one pack parser. Results are
 * read before the test gives up its references to parsers and sources.
 */
#include "demux/program_stream_mapper.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "demux/pes_stream_parser.h"
#include "demux/scr_parser.h"
#include "demux_fakes.h"
#include "stream_builder.h"

namespace {

// Neighbouring bytes differ by 13, so two zeros never meet and no payload holds a start code by
// chance. The seed tells payloads apart.
Bytes Payload(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + seed);
  return b;
}

// A program stream: garbage and a PES packet before the first pack (both skipped), packs
// with and without stuffing, a system header, video, AC-3 in private_stream_1, padding, and
// zero bytes before a start code after a unit (a resync that must not depend on the cut).
Bytes SyntheticPs() {
  Bytes ps = {0x12, 0x00, 0x34};
  Append(ps, PesPacket(0xE0, Payload(40, 1), 3000));
  for (int i = 0; i < 5; ++i) {
    // The third pack alone carries stuffing, so cuts also fall inside stuffing bytes.
    Append(ps, PackHeader(1000 + i * 900, i * 7, 25200, uint8_t(i == 2 ? 5 : 0)));
    if (i == 0) Append(ps, {0, 0, 1, 0xBB, 0, 6, 0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF});
    Append(ps, PesPacket(0xE0, Payload(300 + i * 50, i), 9000 + i * 3600));
    // The four-byte sub-stream header, which the record {0x80, 4} in RunPs selects and strips.
    Bytes ac3 = {0x80, 0x01, 0x00, 0x01};
    Append(ac3, Payload(60, 100 + i));
    Append(ps, PesPacket(0xBD, ac3, 9000 + i * 2880));
    Append(ps, PesPacket(0xBE, Bytes(20, 0xFF)));
    if (i == 3) Append(ps, {0x00, 0x00});  // then 00 00 01 BA: resynchronises
  }
  return ps;
}

// What one run produced, in a form that can be compared with another run's.
struct Outcome {
  std::map<uint32_t, std::vector<std::pair<bool, Bytes>>> units;  // per id: (discontinuity, bytes)
  std::vector<Delivered> video, audio, scr;
};

// Cuts are ascending offsets inside the stream: {10, 25} gives the samples 0 to 10, 10 to 25 and
// 25 to the end, and an empty list gives one sample. The ids 0xE0, 0xBD and 0xBA get two parsers
// each, so delivery to several parsers of one id is covered too.
Outcome RunPs(const Bytes& ps, const std::vector<size_t>& cuts) {
  FakeFilter filter;
  FakeClock clock;
  CProgramStreamMapper mapper(&filter, nullptr);
  filter.mapper = &mapper;
  std::map<uint32_t, RecordingParser*> recorders;
  for (uint32_t id : {0xBAu, 0xBBu, 0xE0u, 0xBDu, 0xBEu}) {
    recorders[id] = new RecordingParser;
    mapper.AddParser(id, recorders[id]);
  }
  auto* videoSource = new RecordingSource;
  auto* audioSource = new RecordingSource;
  auto* scrSource = new RecordingSource;
  HRESULT hr;
  StreamIdMapRecord ac3{0x80, 4};
  auto* video = new CMpeg2PESStreamParser(videoSource, nullptr, &clock, 0xE0, nullptr, nullptr, &hr);
  auto* audio = new CMpeg2PESStreamParser(audioSource, nullptr, &clock, 0xBD, &ac3, nullptr, &hr);
  auto* scr = new CMpeg2SCRParser(scrSource, nullptr);
  mapper.AddParser(0xE0, video);
  mapper.AddParser(0xBD, audio);
  mapper.AddParser(0xBA, scr);
  size_t at = 0;
  for (size_t cut : cuts) {
    mapper.Process(nullptr, ps.data() + at, uint32_t(cut - at));
    at = cut;
  }
  mapper.Process(nullptr, ps.data() + at, uint32_t(ps.size() - at));
  Outcome out;
  for (auto& [id, r] : recorders) {
    // Pieces depend on the cut; the units they make up must not.
    for (auto& s : r->seen) {
      // The flag is taken from a unit's first piece only. A first piece without a unit start still
      // opens an entry, so stray data shows up as a difference instead of being lost.
      if (s.unitStart || out.units[id].empty()) out.units[id].push_back({s.discontinuity, {}});
      Append(out.units[id].back().second, s.bytes);
    }
    r->Release();
  }
  // The units are copied because the sources are released below.
  out.video = videoSource->units;
  out.audio = audioSource->units;
  out.scr = scrSource->units;
  for (CDemuxBaseParser* p : std::initializer_list<CDemuxBaseParser*>{video, audio, scr}) p->Release();
  for (auto* s : {videoSource, audioSource, scrSource}) s->Release();
  return out;
}

// A fatal assertion leaves only this helper, not the test that called it, so callers look at
// HasFailure themselves and stop at the first cut that differs.
void ExpectSame(const Outcome& a, const Outcome& b, const std::string& where) {
  ASSERT_TRUE(a.units == b.units) << where;
  auto same = [](const std::vector<Delivered>& x, const std::vector<Delivered>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i].bytes != y[i].bytes || x[i].discontinuity != y[i].discontinuity || x[i].start != y[i].start)
        return false;
    return true;
  };
  EXPECT_TRUE(same(a.video, b.video)) << where;
  EXPECT_TRUE(same(a.audio, b.audio)) << where;
  EXPECT_TRUE(same(a.scr, b.scr)) << where;
}

TEST(ProgramStreamMapper, OutputDoesNotDependOnWhereSamplesAreCut) {
  Bytes ps = SyntheticPs();
  Outcome whole = RunPs(ps, {});
  // The PES before the first pack is skipped.
  EXPECT_EQ(whole.units[0xBA].size(), 5u);
  EXPECT_EQ(whole.units[0xBB].size(), 1u);
  EXPECT_EQ(whole.units[0xE0].size(), 5u);
  EXPECT_EQ(whole.video.size(), 5u);
  EXPECT_EQ(whole.audio.size(), 5u);
  EXPECT_EQ(whole.scr.size(), 5u);
  // Index 4 is the fifth video unit: the two zeros follow the fourth round, so the mapper loses
  // its place just before the fifth pack.
  EXPECT_TRUE(whole.units[0xE0][4].first) << "the resync marks every mapping's next unit";
  ASSERT_EQ(whole.audio[0].bytes, Payload(60, 100)) << "sub-stream header skipped";
  for (size_t cut = 1; cut < ps.size(); ++cut) {
    ExpectSame(whole, RunPs(ps, {cut}), "cut at " + std::to_string(cut));
    if (HasFailure()) return;
  }
  // The fixed seed makes a failing round repeatable. Steps of 1 to 40 bytes can spread one header
  // over three or more samples, which a single cut can't.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<size_t> cuts;
    size_t at = 0;
    while (true) {
      at += 1 + rng() % 40;
      if (at >= ps.size()) break;
      cuts.push_back(at);
    }
    ExpectSame(whole, RunPs(ps, cuts), "random round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

// The filter is declared before the mapper that points to it, so it is destroyed after it. The
// parsers have their initial values before the constructor body registers them.
struct Rig {
  explicit Rig(uint32_t id = 0xE0) : mapper(&filter, nullptr) {
    filter.mapper = &mapper;
    mapper.AddParser(id, parser);
    mapper.AddParser(0xBA, pack);
  }
  ~Rig() {
    parser->Release();
    pack->Release();
  }
  void Feed(const Bytes& b) { mapper.Process(nullptr, b.data(), uint32_t(b.size())); }
  FakeFilter filter;
  CProgramStreamMapper mapper;
  RecordingParser* parser = new RecordingParser;
  RecordingParser* pack = new RecordingParser;
};

TEST(ProgramStreamMapper, PackHeaderSplitAfterStartCodePrefix) {
  Rig rig;
  Bytes ps = PackHeader(5, 0);
  Append(ps, PesPacket(0xE0, {1, 2, 3}));
  // The first sample ends after 00 00 01, before the stream id. The mapper has to hold these bytes
  // back and still deliver the header as one piece.
  rig.mapper.Process(nullptr, ps.data(), 3);
  rig.mapper.Process(nullptr, ps.data() + 3, uint32_t(ps.size() - 3));
  ASSERT_EQ(rig.pack->seen.size(), 1u);
  EXPECT_TRUE(rig.pack->seen[0].unitStart);
  EXPECT_EQ(rig.pack->seen[0].bytes, PackHeader(5, 0));
  ASSERT_EQ(rig.parser->seen.size(), 1u);
}

TEST(ProgramStreamMapper, PackStuffingLengthFive) {
  Rig rig;
  Bytes ps = PackHeader(5, 0, 25200, 5);
  Append(ps, PesPacket(0xE0, {1}));
  rig.Feed(ps);
  ASSERT_EQ(rig.pack->seen.size(), 1u);
  // 14 bytes and 5 of stuffing. The packet behind is found only if the stuffing is counted.
  EXPECT_EQ(rig.pack->seen[0].bytes.size(), 19u);
  EXPECT_EQ(rig.mapper.PackStuffingLength(), 5u);
  EXPECT_EQ(rig.parser->seen.size(), 1u);
}

TEST(ProgramStreamMapper, PesPacketLengthZeroResynchronises) {
  Rig rig;
  Bytes ps = PackHeader(5, 0);
  // With a length of 0 the mapper can't tell where the next unit begins, so this packet is not
  // delivered at all.
  Append(ps, PesPacket(0xE0, {1, 2, 3}, -1, 0));
  Append(ps, PesPacket(0xE0, {4}));  // skipped: the resync waits for a pack
  Append(ps, PackHeader(6, 0));
  Append(ps, PesPacket(0xE0, {5}));
  rig.Feed(ps);
  ASSERT_EQ(rig.parser->seen.size(), 1u);
  EXPECT_EQ(rig.parser->seen[0].bytes.back(), 5);
  EXPECT_TRUE(rig.parser->seen[0].discontinuity);
  EXPECT_EQ(rig.pack->seen.size(), 2u);
}

TEST(ProgramStreamMapper, HeaderFields) {
  Rig rig;
  // Each value sets the top bit of its field, 33, 9 and 22 bits wide, so a field cut short or
  // shifted by one shows.
  rig.Feed(PackHeader(0x1DEADBEEFull, 0x123, 0x2ABCDE));
  EXPECT_EQ(rig.mapper.ScrBase(), 0x1DEADBEEFull);
  EXPECT_EQ(rig.mapper.ScrExtension(), 0x123u);
  EXPECT_EQ(rig.mapper.ProgramMuxRate(), 0x2ABCDEu);
}

TEST(ProgramStreamMapper, ResyncRequestStopsOnAStartCodeWithoutLooping) {
  // A parser that breaks the time base on every piece: each raise is served once, and a
  // pass that stops on a start code does not ask again and again.
  Rig rig;
  rig.parser->onPacket = [&] {};
  rig.parser->raiseAt = 0;
  Bytes ps = PackHeader(5, 0);
  Append(ps, PesPacket(0xE0, {1, 2, 3}));
  Append(ps, PackHeader(6, 0));
  Append(ps, PesPacket(0xE0, {4}));
  rig.Feed(ps);
  EXPECT_EQ(rig.parser->seen.size(), 2u);
  EXPECT_EQ(rig.filter.resyncs, 2);  // the initial raise and the parser's one
  rig.Feed({0, 0, 1});               // ends on a start code: the mapper waits for its stream id
  EXPECT_EQ(rig.filter.resyncs, 2);
}

TEST(ProgramStreamMapper, OnlyIdsOfTheTableAreAccepted) {
  FakeFilter filter;
  CProgramStreamMapper mapper(&filter, nullptr);
  auto* parser = new RecordingParser;
  // 0xFF is accepted and 256, one past it, is refused. Only the accepted parser has to be removed
  // again.
  EXPECT_EQ(mapper.AddParser(0xFF, parser), S_OK);
  EXPECT_EQ(mapper.AddParser(0x10000000, parser), E_INVALIDARG);
  EXPECT_EQ(mapper.AddParser(0x20000000, parser), E_INVALIDARG);
  EXPECT_EQ(mapper.AddParser(256, parser), E_INVALIDARG);
  mapper.RemoveParser(0xFF, parser);
  parser->Release();
}

TEST(ProgramStreamMapper, CarryOverPieceDroppedWhenItsCopyCannotBeMade) {
  struct NoMemory : CIMemoryAllocator {
    void* Alloc(size_t) override { return nullptr; }
    void Free(void*) override {}
  } noMemory;
  FakeFilter filter;
  CProgramStreamMapper mapper(&filter, nullptr, &noMemory);
  filter.mapper = &mapper;
  auto* parser = new RecordingParser;
  mapper.AddParser(0xBA, parser);
  Bytes ps = PackHeader(5, 0);
  Append(ps, PackHeader(6, 0));
  // 8 of 14 bytes: the header has to be put together from two samples, which needs memory. The
  // second pack lies whole in the second sample and needs none.
  mapper.Process(nullptr, ps.data(), 8);  // the first pack goes through the carry-over
  mapper.Process(nullptr, ps.data() + 8, uint32_t(ps.size() - 8));
  ASSERT_EQ(parser->seen.size(), 1u);  // only the second, dispatched in place
  EXPECT_EQ(parser->seen[0].bytes, PackHeader(6, 0));
  mapper.RemoveParser(0xBA, parser);
  parser->Release();
}

}  // namespace
