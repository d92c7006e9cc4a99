#include "plinth/caption_extractor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/plinth/es_builder.h"
#include "tests/plinth/scc_reader.h"
#include "tests/plinth/ts_pes_reader.h"

namespace {

struct Delivered {
  int64_t start, stop, media_start, media_stop;
  std::vector<uint8_t> bytes;
  bool operator==(const Delivered&) const = default;
};

class RecordingSink : public ICaptionSink {
 public:
  int64_t time = 0;
  bool accept = true;
  std::vector<Delivered> samples;
  std::vector<std::string> out, err;

  int64_t LatestSampleTime() override { return time; }
  bool DeliverCaptions(const CaptionSample& s) override {
    if (!accept) return false;
    samples.push_back({s.start, s.stop, s.media_start, s.media_stop, {s.bytes, s.bytes + s.count}});
    return true;
  }
  void Diagnostic(bool to_error, const char* text) override { (to_error ? err : out).push_back(text); }

  std::vector<std::vector<uint8_t>> Bytes() const {
    std::vector<std::vector<uint8_t>> all;
    for (const Delivered& d : samples) all.push_back(d.bytes);
    return all;
  }
  std::vector<int64_t> Times() const {
    std::vector<int64_t> all;
    for (const Delivered& d : samples) all.push_back(d.start);
    return all;
  }
};

struct Harness {
  explicit Harness(size_t buffer = CCaptionExtractor::kUnitBufferSize)
      : extractor(CCaptionExtractor::Create(&sink, buffer)) {}
  void Feed(const std::vector<uint8_t>& bytes) { extractor->Feed(bytes.data(), bytes.size()); }
  RecordingSink sink;
  std::unique_ptr<CCaptionExtractor> extractor;
};

std::string Fixture(const std::string& name) { return std::string(QUILLON_CAPTION_FIXTURES) + "/" + name; }

// Each PES with its presentation time, as a push source replays the stream.
void FeedPes(Harness& h, const std::vector<PesUnit>& units) {
  for (const PesUnit& unit : units) {
    if (unit.time >= 0) h.sink.time = unit.time;
    h.Feed(unit.data);
  }
}

std::vector<uint8_t> Flatten(const std::vector<std::vector<uint8_t>>& lists) {
  std::vector<uint8_t> all;
  for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
  return all;
}

// The injector's pair of display index k is a capital letter and a small letter with parity.
int DisplayIndexOf(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2) return -1;
  int big = bytes[0] & 0x7F, small = bytes[1] & 0x7F;
  if (big < 'A' || big > 'Z' || small < 'a' || small > 'z') return -1;
  return (small - 'a') * 26 + (big - 'A');
}

constexpr double kFrame = 1001.0 / 30000.0 * 1e7;

// --- ffmpeg oracle

struct OracleCase {
  const char* name;
};

class OracleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OracleTest, MatchesFfmpegCaptionReader) {
  std::string name = GetParam();
  std::vector<SccLine> oracle = ParseScc(std::string([&] {
    auto b = ReadFileBytes(Fixture(name + ".scc"));
    return std::string(b.begin(), b.end());
  }()));
  std::vector<PesUnit> units = ReadVideoPes(ReadFileBytes(Fixture(name + ".ts")));
  ASSERT_FALSE(oracle.empty());
  ASSERT_GE(units.size(), 15u);

  Harness h;
  FeedPes(h, units);
  h.extractor->EndOfStream();

  ASSERT_EQ(h.sink.samples.size(), oracle.size());
  for (size_t i = 0; i < oracle.size(); ++i) {
    EXPECT_EQ(h.sink.samples[i].bytes, oracle[i].bytes) << "sample " << i;
    EXPECT_EQ(h.sink.samples[i].media_start, int64_t(i));
    EXPECT_EQ(h.sink.samples[i].stop, h.sink.samples[i].start + 1);
  }
  // Each sample carries its own picture's time: display index k sits k frames after index 0.
  int64_t zero = -1;
  for (const Delivered& d : h.sink.samples) {
    if (DisplayIndexOf(d.bytes) == 0) zero = d.start;
  }
  ASSERT_GE(zero, 0);
  for (const Delivered& d : h.sink.samples) {
    int k = DisplayIndexOf(d.bytes);
    if (k < 0) continue;
    EXPECT_NEAR(double(d.start - zero), k * kFrame, 1.0) << "display index " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, OracleTest, ::testing::Values("bf0", "bf2", "bf3", "bf2_closed", "ionly", "mixed"));

// After an open-GOP cut the two leading B pictures (display 10 and 11) refer to a picture
// that is not there: they are dropped, where ffmpeg's reader still shows them.
TEST(CaptionExtractor, OpenGopCutDropsLeadingBPictures) {
  auto scc = ReadFileBytes(Fixture("cut.scc"));
  std::vector<SccLine> oracle = ParseScc(std::string(scc.begin(), scc.end()));
  std::vector<uint8_t> expected;
  for (const SccLine& line : oracle) {
    for (size_t i = 0; i + 1 < line.bytes.size(); i += 2) {
      int k = DisplayIndexOf({line.bytes[i], line.bytes[i + 1]});
      if (k == 10 || k == 11) continue;
      expected.push_back(line.bytes[i]);
      expected.push_back(line.bytes[i + 1]);
    }
  }
  ASSERT_EQ(expected.size() + 4, Flatten([&] {
                                   std::vector<std::vector<uint8_t>> l;
                                   for (auto& x : oracle) l.push_back(x.bytes);
                                   return l;
                                 }())
                                     .size());

  Harness h;
  FeedPes(h, ReadVideoPes(ReadFileBytes(Fixture("cut.ts"))));
  h.extractor->EndOfStream();
  EXPECT_EQ(Flatten(h.sink.Bytes()), expected);
  for (const Delivered& d : h.sink.samples) EXPECT_EQ(d.bytes.size(), 2u);
}

// Sample boundaries anywhere, start codes straddling them, byte-wise or in runs: the same output.
TEST(CaptionExtractor, OutputDoesNotDependOnSampleSplit) {
  for (const char* name : {"bf2", "mixed", "bf3"}) {
    std::vector<PesUnit> units = ReadVideoPes(ReadFileBytes(Fixture(std::string(name) + ".ts")));
    Harness whole;
    FeedPes(whole, units);
    whole.extractor->EndOfStream();
    ASSERT_FALSE(whole.sink.samples.empty());

    std::mt19937 random(1234);
    for (int round = 0; round < 4; ++round) {
      Harness split;
      for (const PesUnit& unit : units) {
        if (unit.time >= 0) split.sink.time = unit.time;
        size_t at = 0;
        while (at < unit.data.size()) {
          size_t size = round == 0 ? 1 : 1 + random() % (round == 1 ? 7 : 3000);
          if (size > unit.data.size() - at) size = unit.data.size() - at;
          if (round == 0) {
            split.extractor->FeedByte(unit.data[at]);
          } else {
            split.extractor->Feed(unit.data.data() + at, size);
          }
          at += size;
        }
      }
      split.extractor->EndOfStream();
      EXPECT_EQ(split.sink.samples, whole.sink.samples) << name << " round " << round;
    }
  }
}

// --- hand-made streams

uint8_t Letter(int i) { return uint8_t(0xC1 + i); }

// Coded order I0 P3 B1 B2 P6 B4 B5, then a sequence header: display order with latched times.
TEST(CaptionExtractor, WorkedExampleDeliversInDisplayOrder) {
  Harness h;
  struct Pic {
    int type, display;
  } coded[] = {{EsBuilder::kI, 0}, {EsBuilder::kP, 3}, {EsBuilder::kB, 1}, {EsBuilder::kB, 2},
               {EsBuilder::kP, 6}, {EsBuilder::kB, 4}, {EsBuilder::kB, 5}};
  h.Feed(EsBuilder().Sequence().Gop().bytes);
  for (const Pic& pic : coded) {
    h.sink.time = 1000 + pic.display * 100;  // the time of the sample that brings this picture
    h.Feed(EsBuilder().Picture(pic.type, pic.display).Pair(Letter(pic.display), 0x80).Slice().Slice().bytes);
    if (pic.display == 0) {
      EXPECT_TRUE(h.sink.samples.empty());
    }
  }
  EXPECT_EQ(h.sink.samples.size(), 5u);  // P6 waits for the end of its sequence, B5 for its unit's end
  h.sink.time = 99999;
  h.Feed(EsBuilder().Sequence().bytes);
  ASSERT_EQ(h.sink.samples.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(h.sink.samples[size_t(i)].bytes, (std::vector<uint8_t>{Letter(i), 0x80}));
    EXPECT_EQ(h.sink.samples[size_t(i)].start, 1000 + i * 100);
    EXPECT_EQ(h.sink.samples[size_t(i)].media_start, i);
    EXPECT_EQ(h.sink.samples[size_t(i)].media_stop, i + 1);
  }
  EXPECT_EQ(h.sink.out.size(), 7u);
  EXPECT_EQ(h.sink.out[1], " 000:00.000-000:00.000 delta 000:00.000\n");
}

TEST(CaptionExtractor, TraceLineFormat) {
  Harness h;
  h.Feed(EsBuilder().Sequence().Gop().bytes);
  h.sink.time = 754'321'0000;  // 12 min 34.321 s
  h.Feed(EsBuilder().Picture(EsBuilder::kI, 0).Pair(0xC1, 0xC2).Slice().bytes);
  h.sink.time = 2'000'0000;
  h.Feed(EsBuilder().Picture(EsBuilder::kP, 1).Slice().SequenceEnd().bytes);
  ASSERT_EQ(h.sink.out.size(), 1u);
  EXPECT_EQ(h.sink.out[0], " 012:34.321-012:34.321 delta 012:34.321\n");
}

// Builds: sequence, GOP, I picture with `user_data`, P picture, sequence end. Returns the bytes
// the I picture delivered (it is output when the P arrives).
std::vector<std::vector<uint8_t>> CaptionsOfOnePicture(const std::vector<uint8_t>& user_data) {
  Harness h;
  EsBuilder es;
  es.Sequence().Gop().Picture(EsBuilder::kI, 0).Append(user_data).Slice();
  es.Picture(EsBuilder::kP, 1).Slice().SequenceEnd();
  h.Feed(es.bytes);
  return h.sink.Bytes();
}

std::vector<uint8_t> UserData(const std::vector<uint8_t>& body) {
  EsBuilder es;
  es.Code(0xB2).Append(body);
  return es.bytes;
}

TEST(CaptionExtractor, KeepsOnlyValidFieldOnePairs) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    Bytes user_data;
    Bytes kept;
  } cases[] = {
      {"field-1 pair", EsBuilder().Captions({0xFC, 0x94, 0x20}).bytes, {0x94, 0x20}},
      {"marker bits not tested", EsBuilder().Captions({0x04, 0x94, 0x20}).bytes, {0x94, 0x20}},
      {"type code 4", EsBuilder().Captions({0xFC, 0x94, 0x20}, 0x04).bytes, {}},
      {"process flag 0", EsBuilder().Captions({0xFC, 0x94, 0x20}, 0x03, false).bytes, {}},
      {"cc_count 0", UserData({'G', 'A', '9', '4', 0x03, 0x40, 0xFF, 0xFC, 0x94, 0x20, 0xFF}), {}},
      {"null pair", EsBuilder().Captions({0xFC, 0x80, 0x80}).bytes, {}},
      {"half null pair kept", EsBuilder().Captions({0xFC, 0x80, 0x20}).bytes, {0x80, 0x20}},
      {"cc_valid 0", EsBuilder().Captions({0xF8, 0x94, 0x20}).bytes, {}},
      {"field 2", EsBuilder().Captions({0xFD, 0x94, 0x20}).bytes, {}},
      {"DTVCC data", EsBuilder().Captions({0xFE, 0x94, 0x20}).bytes, {}},
      {"DTVCC start", EsBuilder().Captions({0xFF, 0x94, 0x20}).bytes, {}},
      {"not GA94", UserData({'G', 'A', '9', '5', 0x03, 0x41, 0xFF, 0xFC, 0x94, 0x20, 0xFF}), {}},
      {"mixed constructs in order",
       EsBuilder().Captions({0xFD, 1, 2, 0xFC, 0x41, 0x42, 0xFA, 0, 0, 0xFC, 0x80, 0x80, 0xFC, 0x43, 0x44}).bytes,
       {0x41, 0x42, 0x43, 0x44}},
      {"two user data blocks concatenated",
       Bytes(EsBuilder().Pair(0x41, 0x42).Captions({0xFD, 1, 2}).Pair(0x43, 0x44).bytes),
       {0x41, 0x42, 0x43, 0x44}},
      {"cc_count past the next start code",
       UserData({'G', 'A', '9', '4', 0x03, 0x5F, 0xFF, 0xFC, 0x41, 0x42}),
       {0x41, 0x42}},
      {"construct cut by a start code",
       UserData({'G', 'A', '9', '4', 0x03, 0x42, 0xFF, 0xFC, 0x41, 0x42, 0xFC, 0x00}),
       {0x41, 0x42}},
      {"user data too short", UserData({'G', 'A'}), {}},
  };
  for (const Case& c : cases) {
    auto got = CaptionsOfOnePicture(c.user_data);
    if (c.kept.empty()) {
      EXPECT_TRUE(got.empty()) << c.what;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.what;
      EXPECT_EQ(got[0], c.kept) << c.what;
    }
  }
}

// GOP user data goes to the picture before the group start code; sequence user data to the
// first picture.
TEST(CaptionExtractor, UserDataOfGroupAndSequenceHeaders) {
  Harness h;
  EsBuilder es;
  es.Sequence().Pair(0x51, 0x52).Gop().Picture(EsBuilder::kI, 0).Pair(0x41, 0x42).Slice();
  es.Picture(EsBuilder::kP, 1).Slice().Gop().Pair(0x53, 0x54).Picture(EsBuilder::kP, 2).Slice().SequenceEnd();
  h.Feed(es.bytes);
  EXPECT_EQ(h.sink.Bytes(), (std::vector<std::vector<uint8_t>>{{0x51, 0x52, 0x41, 0x42}, {0x53, 0x54}}));
}

// Field pictures: one sample per pair, after its second field, with the second field's time and
// both fields' pairs.
TEST(CaptionExtractor, FieldPairsDeliverOncePerFrame) {
  Harness h;
  EsBuilder es;
  h.Feed(es.Sequence().Gop().bytes);
  struct Field {
    int type, tr, structure;
    uint8_t pair;
    int64_t time;
  } fields[] = {
      {EsBuilder::kI, 0, EsBuilder::kTop, 0x01, 100},    {EsBuilder::kP, 0, EsBuilder::kBottom, 0x02, 110},
      {EsBuilder::kP, 3, EsBuilder::kTop, 0x31, 400},    {EsBuilder::kP, 3, EsBuilder::kBottom, 0x32, 410},
      {EsBuilder::kB, 1, EsBuilder::kTop, 0x11, 200},    {EsBuilder::kB, 1, EsBuilder::kBottom, 0x12, 210},
      {EsBuilder::kB, 2, EsBuilder::kBottom, 0x21, 300}, {EsBuilder::kB, 2, EsBuilder::kTop, 0x22, 310},
  };
  for (const Field& f : fields) {
    h.sink.time = f.time;
    h.Feed(EsBuilder().Picture(f.type, f.tr, f.structure).Pair(f.pair, 0x80).Slice().bytes);
  }
  h.sink.time = 999;
  h.Feed(EsBuilder().SequenceEnd().bytes);
  std::vector<std::vector<uint8_t>> bytes = {
      {0x01, 0x80, 0x02, 0x80}, {0x11, 0x80, 0x12, 0x80}, {0x21, 0x80, 0x22, 0x80}, {0x31, 0x80, 0x32, 0x80}};
  EXPECT_EQ(h.sink.Bytes(), bytes);
  EXPECT_EQ(h.sink.Times(), (std::vector<int64_t>{110, 210, 310, 410}));
  EXPECT_TRUE(h.sink.out.size() == 4u);  // trace lines only
}

// The pairs of a field pair are bounded by the 256-byte record; nothing is written past it.
TEST(CaptionExtractor, FieldPairCaptionsAreBounded) {
  std::vector<uint8_t> full;
  for (int i = 0; i < 31; ++i) full.insert(full.end(), {0xFC, uint8_t(i), 0x41});
  Harness h;
  EsBuilder es;
  es.Sequence().Gop().Picture(EsBuilder::kI, 0, EsBuilder::kTop);
  for (int i = 0; i < 3; ++i) es.Captions(full);                                                   // 186 bytes
  es.Slice().Picture(EsBuilder::kI, 0, EsBuilder::kBottom).Captions(full).Captions(full).Slice();  // 124 more
  es.Picture(EsBuilder::kP, 1).Slice().SequenceEnd();
  h.Feed(es.bytes);
  ASSERT_GE(h.sink.samples.size(), 1u);
  EXPECT_EQ(h.sink.samples[0].bytes.size(), 256u);
  EXPECT_EQ(h.sink.samples[0].bytes[255], 0x41);
}

// A frame after a lone field: the message, the field state clears, and the frame is handled as
// one.
TEST(CaptionExtractor, FrameAfterLoneField) {
  Harness h;
  EsBuilder es;
  es.Sequence().Gop();
  es.Picture(EsBuilder::kI, 0).Pair(0x01, 0x80).Slice();
  es.Picture(EsBuilder::kP, 1, EsBuilder::kTop).Pair(0x02, 0x80).Slice();
  es.Picture(EsBuilder::kP, 2).Pair(0x03, 0x80).Slice();
  es.Picture(EsBuilder::kP, 3).Pair(0x04, 0x80).Slice().SequenceEnd();
  h.Feed(es.bytes);
  EXPECT_EQ(h.sink.out[0], "odd number of field pictures\n");
  // The lone field took the I frame's place as the past reference, so the I frame is not shown.
  EXPECT_EQ(Flatten(h.sink.Bytes()), (std::vector<uint8_t>{0x02, 0x80, 0x03, 0x80, 0x04, 0x80}));
}

TEST(CaptionExtractor, LastFrameWithOneFieldIsNotStored) {
  Harness h;
  EsBuilder es;
  es.Sequence().Gop().Picture(EsBuilder::kI, 0).Pair(0x01, 0x80).Slice();
  es.Picture(EsBuilder::kP, 1, EsBuilder::kTop).Pair(0x02, 0x80).Slice().SequenceEnd();
  h.Feed(es.bytes);
  EXPECT_EQ(h.sink.Bytes(), (std::vector<std::vector<uint8_t>>{}));
  EXPECT_EQ(h.sink.out, (std::vector<std::string>{"last frame incomplete, not stored\n"}));
}

// Framing rules around sequence boundaries.
TEST(CaptionExtractor, SequenceBoundaries) {
  auto pic = [](EsBuilder& es, int type, int tr, uint8_t tag) { es.Picture(type, tr).Pair(tag, 0x80).Slice(); };
  {
    SCOPED_TRACE("bytes before the first sequence header produce nothing");
    Harness h;
    EsBuilder es;
    es.Gop();
    pic(es, EsBuilder::kI, 0, 0x70);
    pic(es, EsBuilder::kP, 1, 0x71);
    es.Sequence().Gop();
    pic(es, EsBuilder::kI, 0, 0x01);
    pic(es, EsBuilder::kP, 1, 0x02);
    es.SequenceEnd();
    h.Feed(es.bytes);
    EXPECT_EQ(Flatten(h.sink.Bytes()), (std::vector<uint8_t>{0x01, 0x80, 0x02, 0x80}));
  }
  {
    SCOPED_TRACE("no group start code: pictures still delivered");
    Harness h;
    EsBuilder es;
    es.Sequence();
    pic(es, EsBuilder::kI, 0, 0x01);
    pic(es, EsBuilder::kP, 1, 0x02);
    es.SequenceEnd();
    h.Feed(es.bytes);
    EXPECT_EQ(Flatten(h.sink.Bytes()), (std::vector<uint8_t>{0x01, 0x80, 0x02, 0x80}));
  }
  {
    SCOPED_TRACE("a new sequence header delivers the old last frame; leading B pictures follow");
    Harness h;
    EsBuilder es;
    es.Sequence().Gop();
    pic(es, EsBuilder::kI, 0, 0x01);
    pic(es, EsBuilder::kP, 1, 0x02);
    es.Sequence().Gop();
    pic(es, EsBuilder::kI, 2, 0x05);
    pic(es, EsBuilder::kB, 0, 0x03);
    pic(es, EsBuilder::kB, 1, 0x04);
    pic(es, EsBuilder::kP, 3, 0x06);
    es.SequenceEnd().SequenceEnd();
    h.Feed(es.bytes);
    EXPECT_EQ(Flatten(h.sink.Bytes()),
              (std::vector<uint8_t>{0x01, 0x80, 0x02, 0x80, 0x03, 0x80, 0x04, 0x80, 0x05, 0x80, 0x06, 0x80}));
  }
  {
    SCOPED_TRACE("open GOP right after a reset drops its B pictures");
    Harness h;
    EsBuilder es;
    es.Sequence().Gop();
    pic(es, EsBuilder::kI, 2, 0x03);
    pic(es, EsBuilder::kB, 0, 0x01);
    pic(es, EsBuilder::kB, 1, 0x02);
    h.Feed(es.bytes);
    EXPECT_TRUE(h.sink.samples.empty());
    EsBuilder more;
    pic(more, EsBuilder::kP, 5, 0x06);
    more.SequenceEnd();
    h.Feed(more.bytes);
    EXPECT_EQ(Flatten(h.sink.Bytes()), (std::vector<uint8_t>{0x03, 0x80, 0x06, 0x80}));
  }
}

// Streams often end without a sequence end code: EndOfStream finishes the pending picture and
// the last reference frame, once.
TEST(CaptionExtractor, EndOfStreamFlushesLikeSequenceEnd) {
  EsBuilder es;
  es.Sequence().Gop();
  es.Picture(EsBuilder::kI, 0).Pair(0x01, 0x80).Slice();
  es.Picture(EsBuilder::kP, 3).Pair(0x04, 0x80).Slice();
  es.Picture(EsBuilder::kB, 1).Pair(0x02, 0x80).Slice();
  es.Picture(EsBuilder::kB, 2).Pair(0x03, 0x80).Slice();
  std::vector<uint8_t> all = {0x01, 0x80, 0x02, 0x80, 0x03, 0x80, 0x04, 0x80};

  Harness h;
  h.Feed(es.bytes);
  EXPECT_EQ(h.sink.samples.size(), 2u);
  h.extractor->EndOfStream();
  EXPECT_EQ(Flatten(h.sink.Bytes()), all);
  h.extractor->EndOfStream();
  h.Feed(EsBuilder().SequenceEnd().bytes);
  EXPECT_EQ(h.sink.samples.size(), 4u);

  Harness ended;
  ended.Feed(es.bytes);
  ended.Feed(EsBuilder().SequenceEnd().bytes);
  ended.extractor->EndOfStream();
  EXPECT_EQ(ended.sink.samples, h.sink.samples);
}

// A reset drops what was parsed before it: unit state, reference pictures and pending pairs.
TEST(CaptionExtractor, ResetForgetsEverythingBeforeIt) {
  Harness h;
  EsBuilder before;
  before.Sequence().Pair(0x51, 0x52).Gop().Pair(0x53, 0x54);
  before.Picture(EsBuilder::kI, 0).Slice();  // the sequence's and group's pairs are parsed by now
  h.Feed(before.bytes);
  h.extractor->Reset();
  EsBuilder after;
  after.Sequence().Gop();
  after.Picture(EsBuilder::kI, 0).Slice();
  after.Picture(EsBuilder::kP, 2).Pair(0x01, 0x80).Slice();
  after.Picture(EsBuilder::kB, 1).Pair(0x02, 0x80).Slice().SequenceEnd();
  h.Feed(after.bytes);
  EXPECT_EQ(h.sink.Bytes(), (std::vector<std::vector<uint8_t>>{{0x02, 0x80}, {0x01, 0x80}}));
}

TEST(CaptionExtractor, ExtensionMessagesDoNotStopParsing) {
  Harness h;
  EsBuilder es;
  es.Sequence().Gop();
  es.Picture(EsBuilder::kI, 0).Code(0xB5).Append({0xA0, 0x00}).Pair(0x01, 0x80).Slice();
  es.Picture(EsBuilder::kP, 1).Code(0xB5).Append({0x60}).Code(0xB5).Append({0xF0}).Pair(0x02, 0x80).Slice();
  es.Picture(EsBuilder::kP, 2).Code(0xB5).Append({0x5C, 0x00}).Slice().SequenceEnd();
  h.Feed(es.bytes);
  EXPECT_EQ(h.sink.err, (std::vector<std::string>{
                            "temporal scalability not supported\n", "reserved extension start code ID 6\n",
                            "reserved extension start code ID 15\n", "temporal scalability not implemented\n"}));
  EXPECT_EQ(Flatten(h.sink.Bytes()), (std::vector<uint8_t>{0x01, 0x80, 0x02, 0x80}));
}

TEST(CaptionExtractor, MpegOneStreamHasFramePicturesOnly) {
  Harness h;
  EsBuilder es;
  // No sequence extension and no picture coding extensions: every picture is a frame.
  es.Sequence(false).Gop();
  for (int i = 0; i < 3; ++i) {
    es.Picture(i == 0 ? EsBuilder::kI : EsBuilder::kP, i, EsBuilder::kFrame, false).Pair(uint8_t(i), 0x80).Slice();
  }
  es.SequenceEnd();
  h.Feed(es.bytes);
  EXPECT_EQ(Flatten(h.sink.Bytes()), (std::vector<uint8_t>{0x00, 0x80, 0x01, 0x80, 0x02, 0x80}));
}

// Without an output sample the picture's captions are dropped and the counter stays.
TEST(CaptionExtractor, FailedDeliveryDropsThePicture) {
  Harness h;
  EsBuilder es;
  es.Sequence().Gop();
  es.Picture(EsBuilder::kI, 0).Pair(0x01, 0x80).Slice();
  es.Picture(EsBuilder::kP, 1).Pair(0x02, 0x80).Slice();
  es.Picture(EsBuilder::kP, 2).Slice();
  h.sink.accept = false;
  h.Feed(es.bytes);  // the I picture is output when the second P begins, and fails
  h.sink.accept = true;
  h.Feed(EsBuilder().SequenceEnd().bytes);
  ASSERT_EQ(h.sink.samples.size(), 1u);
  EXPECT_EQ(h.sink.samples[0].bytes, (std::vector<uint8_t>{0x02, 0x80}));
  EXPECT_EQ(h.sink.samples[0].media_start, 0);
}

// Cut and malformed units never read outside the stream (ASan watches) and never stop the
// extractor: a good sequence after them still delivers.
TEST(CaptionExtractor, TruncatedUnitsAreSurvived) {
  EsBuilder good;
  good.Sequence().Gop().Picture(EsBuilder::kI, 0).Pair(0x01, 0x80).Slice();
  good.Picture(EsBuilder::kP, 1).Pair(0x02, 0x80).Slice().SequenceEnd();
  std::vector<uint8_t> full = good.bytes;
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Harness h;
    std::vector<uint8_t> bad(full.begin(), full.begin() + long(cut));
    bad.insert(bad.end(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0xB7});
    h.Feed(bad);
    h.extractor->EndOfStream();
    size_t before = h.sink.samples.size();
    h.Feed(full);
    EXPECT_EQ(h.sink.samples.size(), before + 2) << "cut at " << cut;
  }
  // Start codes packed back to back: units of three bytes.
  Harness h;
  h.Feed({0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xB7});
  h.extractor->EndOfStream();
  EXPECT_TRUE(h.sink.samples.empty());
}

// The unit buffer keeps only what is still to be parsed, so a stream with one sequence header
// runs on indefinitely; a unit larger than the buffer is dropped until the next sequence header.
TEST(CaptionExtractor, UnitBufferKeepsOnlyPendingUnits) {
  std::vector<PesUnit> units = ReadVideoPes(ReadFileBytes(Fixture("bf2.ts")));
  std::vector<uint8_t> es;
  for (const PesUnit& u : units) es.insert(es.end(), u.data.begin(), u.data.end());
  Harness big;
  big.Feed(es);
  big.extractor->EndOfStream();
  // Largest picture of the fixture is well under 16 KB.
  Harness small(16 * 1024);
  small.Feed(es);
  small.extractor->EndOfStream();
  EXPECT_EQ(small.sink.Bytes(), big.sink.Bytes());

  // A picture unit of 2 KB in a 1 KB buffer.
  Harness tiny(1024);
  EsBuilder huge;
  huge.Sequence().Gop().Picture(EsBuilder::kI, 0).Pair(0x01, 0x80).Slice();
  for (int i = 0; i < 400; ++i) huge.Append({0x11, 0x22, 0x33, 0x44, 0x55});
  huge.Picture(EsBuilder::kP, 1).Pair(0x02, 0x80).Slice();
  huge.Sequence().Gop().Picture(EsBuilder::kI, 0).Pair(0x03, 0x80).Slice();
  huge.Picture(EsBuilder::kP, 1).Pair(0x04, 0x80).Slice().SequenceEnd();
  tiny.Feed(huge.bytes);
  EXPECT_EQ(Flatten(tiny.sink.Bytes()), (std::vector<uint8_t>{0x03, 0x80, 0x04, 0x80}));
}

}  // namespace
