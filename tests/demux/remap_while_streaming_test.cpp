// Maps that change on another thread while packets flow. A delivery leaves the controller lock,
// so before the call returns another thread may unmap the parser that is delivering, or every
// parser of its PID, and map them again. Run under AddressSanitizer, which reports any object
// let go of too soon; the streams must go on with the new mappings.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "controller_rig.h"
#include "fixture_file.h"
#include "stream_builder.h"

namespace {

// Runs `during` to its end on another thread inside every delivery: there the controller lock
// is free, as for an application thread that maps while the stream runs.
class InterruptingPin : public FakeOutputPin {
 public:
  HRESULT DeliverSample(CIOutputSample* sample) override {
    HRESULT hr = FakeOutputPin::DeliverSample(sample);
    if (during) std::thread(during).join();
    return hr;
  }
  std::function<void()> during;
};

TEST(RemapWhileStreaming, TheDeliveringMappingIsUnmappedAndMappedAgainInsideItsDelivery) {
  Bytes ts = ReadFixture("av.ts");
  ASSERT_FALSE(ts.empty());
  struct Case {
    const char* name;
    bool wholePin;  // UnmapPin, else UnmapStream of the one PID
    bool mapAgain;
  };
  const Case cases[] = {
      {"unmap the stream, map it again", false, true},
      {"unmap the pin, map it again", true, true},
      {"unmap the pin for good", true, false},
  };
  for (const Case& c : cases) {
    InterruptingPin video, audio;
    TransportRig rig;
    CMPEG2TransportController* controller = rig.controller;
    ASSERT_EQ(controller->MapStream(0x100, &video, CMPEG2Controller::kPes, nullptr), S_OK);
    ASSERT_EQ(controller->MapStream(0x101, &audio, CMPEG2Controller::kPes, nullptr), S_OK);
    // The audio PID has one parser: its context loses its last one inside the call.
    int remaps = 0;
    audio.during = [&] {
      EXPECT_EQ(c.wholePin ? controller->UnmapPin(&audio) : controller->UnmapStream(0x101, &audio), S_OK) << c.name;
      if (c.mapAgain && controller->MapStream(0x101, &audio, CMPEG2Controller::kPes, nullptr) == S_OK) ++remaps;
    };
    video.during = [&] {
      EXPECT_EQ(controller->UnmapStream(0x100, &video), S_OK) << c.name;
      EXPECT_EQ(controller->MapStream(0x100, &video, CMPEG2Controller::kPes, nullptr), S_OK) << c.name;
    };
    for (int pass = 0; pass < 3; ++pass) rig.Feed(ts, 1000);
    EXPECT_GE(video.samples.size(), 3u) << c.name;
    if (c.mapAgain) {
      EXPECT_GE(remaps, 2) << c.name;
      EXPECT_EQ(controller->MappingCount(), 2u) << c.name;
    } else {
      EXPECT_EQ(audio.samples.size(), 1u) << c.name;
      EXPECT_EQ(controller->MappingCount(), 1u) << c.name;
    }
  }
}

TEST(RemapWhileStreaming, ManyRemapsFromAnApplicationThread) {
  Bytes ts = ReadFixture("av.ts");
  ASSERT_FALSE(ts.empty());
  FakeOutputPin video, audio, sections(true, 4096);
  TransportRig rig;
  CMPEG2TransportController* controller = rig.controller;
  ASSERT_EQ(controller->MapStream(0x100, &video, CMPEG2Controller::kPes, nullptr), S_OK);
  ASSERT_EQ(controller->MapStream(0x101, &audio, CMPEG2Controller::kPes, nullptr), S_OK);
  std::atomic<bool> streaming{true};
  std::thread input([&] {
    for (int pass = 0; pass < 40; ++pass) rig.Feed(ts, 1000);
    streaming = false;
  });
  // Bounded by count; the input thread may finish first (the round of four is then completed).
  for (int round = 0; round < 400 && (streaming || round % 4 != 0); ++round) {
    switch (round % 4) {
      case 0:
        EXPECT_EQ(controller->UnmapStream(0x100, &video), S_OK);
        EXPECT_EQ(controller->MapStream(0x100, &video, CMPEG2Controller::kPes, nullptr), S_OK);
        break;
      case 1:
        EXPECT_EQ(controller->UnmapPin(&audio), S_OK);
        EXPECT_EQ(controller->MapStream(0x101, &audio, CMPEG2Controller::kPes, nullptr), S_OK);
        break;
      case 2:
        // A second parser joins and leaves the video PID.
        EXPECT_EQ(controller->MapStream(0x100, &sections, CMPEG2Controller::kPsi, nullptr), S_OK);
        break;
      default:
        EXPECT_EQ(controller->UnmapPin(&sections), S_OK);
        break;
    }
    std::this_thread::yield();
  }
  input.join();
  EXPECT_EQ(controller->MappingCount(), 2u);
  // A new video mapping carries the stream once more from its start (the old parser would wait
  // for times past the ones it delivered last).
  ASSERT_EQ(controller->UnmapStream(0x100, &video), S_OK);
  ASSERT_EQ(controller->MapStream(0x100, &video, CMPEG2Controller::kPes, nullptr), S_OK);
  size_t before = video.samples.size();
  rig.Feed(ts, 1000);
  EXPECT_GT(video.samples.size(), before);
}

}  // namespace
