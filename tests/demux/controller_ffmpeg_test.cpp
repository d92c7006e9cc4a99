// The ffmpeg-made transport stream through the whole transport controller: the content manager
// follows the PAT and PMT to the PCR, the push clock learns its time base, and from the first
// unit delivered after that the video and AC-3 equal ffmpeg's own extraction, time-stamped from
// the PTS by the clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "controller_rig.h"
#include "fixture_file.h"
#include "stream_builder.h"

namespace {

// The PTS of every PES packet of a PID, read straight from the packets.
std::vector<int64_t> PtsOf(const Bytes& ts, uint32_t pid) {
  std::vector<int64_t> list;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if ((uint32_t(p[1] & 0x1F) << 8 | p[2]) != pid || !(p[1] & 0x40)) continue;
    size_t start = (p[3] & 0x20) ? 5 + p[4] : 4;
    const uint8_t* pes = p + start;
    if (!(pes[7] & 0x80)) {
      list.push_back(-1);
      continue;
    }
    const uint8_t* q = pes + 9;
    list.push_back(int64_t(q[0] >> 1 & 7) << 30 | int64_t(q[1]) << 22 | int64_t(q[2] >> 1) << 15 | int64_t(q[3]) << 7 |
                   int64_t(q[4] >> 1));
  }
  return list;
}

// The delivered bytes lie in `expected` from some offset on; returns it (npos when they do not).
size_t Place(const Bytes& expected, const Bytes& delivered) {
  if (delivered.empty()) return std::string::npos;
  auto it = std::search(expected.begin(), expected.end(), delivered.begin(), delivered.begin() + 64);
  if (it == expected.end()) return std::string::npos;
  size_t at = size_t(it - expected.begin());
  if (at + delivered.size() > expected.size()) return std::string::npos;
  return std::equal(delivered.begin(), delivered.end(), expected.begin() + long(at)) ? at : std::string::npos;
}

void CheckTimes(FakeOutputPin& pin, const std::vector<int64_t>& pts, int64_t timeBase, int64_t offset) {
  size_t next = 0;
  bool found = false;
  for (auto& sample : pin.samples) {
    if (!sample.timed) continue;
    if (!found) {
      // The first timed sample belongs to some PES packet; the rest follow in order.
      while (next < pts.size() && std::llabs((pts[next] - timeBase) * 1000 / 9 + offset - sample.start) > 1) ++next;
      ASSERT_LT(next, pts.size());
      found = true;
    }
    ASSERT_LT(next, pts.size());
    EXPECT_NEAR(double(sample.start), double((pts[next] - timeBase) * 1000 / 9 + offset), 1.0) << next;
    ++next;
  }
  EXPECT_TRUE(found);
}

TEST(ControllerFfmpeg, TransportStreamThroughTheController) {
  Bytes ts = ReadFixture("av.ts");
  Bytes video = ReadFixture("video.m2v");
  Bytes audio = ReadFixture("audio.ac3");
  ASSERT_FALSE(ts.empty());
  for (size_t chunk : {size_t(188 * 348), size_t(1000)}) {
    FakeOutputPin videoPin, audioPin;
    TransportRig rig;
    ASSERT_EQ(rig.controller->MapStream(0x100, &videoPin, CMPEG2Controller::kPes, nullptr), S_OK);
    ASSERT_EQ(rig.controller->MapStream(0x101, &audioPin, CMPEG2Controller::kPes, nullptr), S_OK);
    rig.Feed(ts, chunk);
    ASSERT_NE(rig.clock->TimeBase(), -1);
    ASSERT_FALSE(videoPin.samples.empty());
    ASSERT_FALSE(audioPin.samples.empty());
    EXPECT_TRUE(videoPin.samples[0].discontinuity);
    EXPECT_TRUE(videoPin.samples[0].timed);
    Bytes gotVideo = videoPin.Joined();
    Bytes gotAudio = audioPin.Joined();
    size_t videoAt = Place(video, gotVideo);
    size_t audioAt = Place(audio, gotAudio);
    ASSERT_NE(videoAt, std::string::npos) << chunk;
    ASSERT_NE(audioAt, std::string::npos) << chunk;
    // Only what came before the time base is missing at the start (at most 2 s), and at the end
    // only the video packet still open (it ends at the next unit start).
    EXPECT_LT(videoAt, video.size() / 2);
    EXPECT_EQ(audioAt + gotAudio.size(), audio.size());
    EXPECT_GT(videoAt + gotVideo.size(), video.size() - 20000);
    // Push mode adds the 100 ms PTS offsets.
    CheckTimes(videoPin, PtsOf(ts, 0x100), rig.clock->TimeBase(), 1000000);
    CheckTimes(audioPin, PtsOf(ts, 0x101), rig.clock->TimeBase(), 1000000);
  }
}

}  // namespace
