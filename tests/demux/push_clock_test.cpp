// The push clock under injected time: its own time, the rate it learns from clock references,
// the conversion of presentation times, and the advise list.
#include "demux/push_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "controller_fakes.h"
#include "demux/controller_lock.h"

namespace {

class FakeGraphClock : public CIGraphClock {
 public:
  HRESULT GetTime(int64_t* time) override {
    *time = now;
    return S_OK;
  }
  int64_t now = 0;
};

struct ClockRig {
  ClockRig() {
    HRESULT hr;
    clock = new CMPEG2PushClock(true, &key, nullptr, &time, 2000, 240000, 95, 105, 60, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(clock->ResetStreamClocks(), S_OK);
  }
  ~ClockRig() {
    for (uint64_t h : handles) clock->DeleteStreamClock(h);
    delete clock;
  }
  uint64_t Stream(uint32_t id) {
    uint64_t handle = 0;
    EXPECT_EQ(clock->CreateStreamClock(id, &handle), S_OK);
    handles.push_back(handle);
    return handle;
  }
  int64_t Convert(uint64_t handle, int64_t pts, int32_t* discontinuity = nullptr) {
    int64_t start = 0, stop = 0;
    int32_t d = 0;
    clock->ConvertPTS(handle, 0xE0, uint64_t(pts), &resync, &start, &stop, &d);
    if (discontinuity) *discontinuity = d;
    if (start != -1) {
      EXPECT_EQ(stop, start + 1);
    }
    return start;
  }
  void Pcr(int64_t base, bool discontinuity = false) {
    clock->NewPCRValue(uint64_t(base) * 300, discontinuity, 0, &resync);
  }

  FakeHostTime time;
  FakeStreamKey key;
  CMPEG2PushClock* clock;
  ResyncRequest resync{1, 0};
  std::vector<uint64_t> handles;
  int64_t pcr = 27000000;  // the stream's clock, 27 MHz
};

TEST(PushClock, TimeNeverGoesBackAndRunCatchesUp) {
  ClockRig rig;
  FakeGraphClock graph;
  rig.clock->SetGraphClock(&graph);
  uint64_t video = rig.Stream(0xE0);
  rig.Pcr(900000);
  ASSERT_NE(rig.Convert(video, 900000 + 9000), -1);  // 100 ms lead: padded
  graph.now += 2500000;
  ASSERT_NE(rig.Convert(video, 900000 + 18000), -1);  // short again: the shift target drops
  ASSERT_LT(rig.clock->ShiftTarget(), 0);
  int64_t last = 0;
  ASSERT_EQ(rig.clock->GetTime(&last), S_OK);
  // The host counter stands still while the shift moves toward its target.
  for (int i = 0; i < 50; ++i) {
    rig.time.mmExtra += 7;
    int64_t now = 0;
    rig.clock->GetTime(&now);
    EXPECT_GE(now, last);
    last = now;
  }
  EXPECT_LT(rig.clock->ShiftApplied(), 0);
  // A reset keeps the last returned time and the tick total: no step back.
  rig.clock->ResetStreamClocks();
  int64_t afterReset = 0;
  rig.clock->GetTime(&afterReset);
  EXPECT_GE(afterReset, last);
  // Run raises a clock that is behind to the start time, and never lowers one that is ahead.
  rig.clock->SetFilterState(CMPEG2PushClock::FilterState::kRunning, afterReset + 50000000);
  int64_t run = 0;
  rig.clock->GetTime(&run);
  EXPECT_EQ(run, afterReset + 50000000);
  rig.clock->SetFilterState(CMPEG2PushClock::FilterState::kRunning, 1000);
  int64_t again = 0;
  rig.clock->GetTime(&again);
  EXPECT_GE(again, run);
  // A tune resets the stream clocks while the run's start is still ahead of the tick total.
  rig.clock->ResetStreamClocks();
  int64_t afterTune = 0;
  rig.clock->GetTime(&afterTune);
  EXPECT_GE(afterTune, again);
  rig.clock->SetGraphClock(nullptr);
}

// The input thread converts with the stream clocks under the controller lock; a stop resets
// them, so it waits for that lock.
TEST(PushClock, StopResetsTheStreamClocksUnderTheControllerLock) {
  ClockRig rig;
  auto* lock = new CControllerLock;
  rig.clock->SetControllerLock(lock);
  uint64_t video = rig.Stream(0xE0);
  rig.Pcr(900000);
  ASSERT_NE(rig.Convert(video, 900000 + 9000), -1);
  lock->Lock();
  std::atomic<bool> stopped{false};
  std::thread stopping([&] {
    rig.clock->SetFilterState(CMPEG2PushClock::FilterState::kStopped, 0);
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(stopped) << "the stop did not wait for the controller lock";
  // While the lock is held the stream clock is as the input thread left it.
  EXPECT_NE(rig.Convert(video, 900000 + 12000), -1);
  lock->Unlock();
  stopping.join();
  EXPECT_TRUE(stopped);
  rig.clock->SetControllerLock(nullptr);
  lock->Release();
}

TEST(PushClock, PresentationTimesWithinTwoSecondsOfThePcr) {
  ClockRig rig;
  uint64_t a = rig.Stream(0xE0);
  uint64_t b = rig.Stream(0xC0);
  EXPECT_EQ(rig.Convert(a, 90000), -1);  // no PCR yet
  EXPECT_FALSE(rig.clock->IsTimeBaseKnown(a));
  rig.Pcr(90000);
  EXPECT_TRUE(rig.clock->IsTimeBaseKnown(a));
  EXPECT_EQ(rig.Convert(a, 90000 + 225000), -1);        // 2.5 s ahead
  EXPECT_EQ(rig.Convert(a, 90000 + 135000), 15000000);  // 1.5 s ahead: sets the time base
  EXPECT_EQ(rig.clock->TimeBase(), 90000);
  rig.Pcr(90000 + 180000);
  EXPECT_EQ(rig.Convert(a, 90000 + 170000), 170000 * 1000 / 9);  // before the PCR: converts
  EXPECT_EQ(rig.Convert(b, 90000 - 10), -1);                     // a new stream's first PTS before the time base
  EXPECT_EQ(rig.Convert(b, 90000 + 180000), 20000000);
}

TEST(PushClock, WrapOfThe33BitPtsIsAJumpThatRaisesTheResync) {
  ClockRig rig;
  const int64_t top = int64_t(1) << 33;
  uint64_t video = rig.Stream(0xE0);
  rig.Pcr(top - 10000);
  int64_t first = rig.Convert(video, top - 9000);
  int64_t second = rig.Convert(video, top - 6000);  // forward step 3000
  ASSERT_EQ(second - first, 3000 * 1000 / 9);
  rig.resync.raised = 0;
  int64_t wrapped = rig.Convert(video, 100);
  EXPECT_TRUE(rig.resync.IsRaised());
  EXPECT_EQ(wrapped - second, 3000 * 1000 / 9);  // the last value plus the last forward step
}

TEST(PushClock, OpenGopKeepsVideoWithAudio) {
  ClockRig rig;
  uint64_t video = rig.Stream(0xE0);
  uint64_t audio = rig.Stream(0xC0);
  const int64_t p = 450000;
  rig.Pcr(p);
  // The I picture comes first; two B pictures before it in display order follow.
  const int64_t videoPts[] = {p + 6006, p, p + 3003, p + 15015, p + 9009, p + 12012};
  const int64_t audioPts[] = {p, p + 3003, p + 6006, p + 9009, p + 12012, p + 15015};
  std::map<int64_t, int64_t> audioTimes;
  for (int64_t pts : audioPts) audioTimes[pts] = rig.Convert(audio, pts);
  for (int64_t pts : videoPts) {
    int64_t start = rig.Convert(video, pts);
    EXPECT_NEAR(double(start), double(audioTimes[pts]), 1.0) << pts - p;
  }
}

TEST(PushClock, LeadBelowTheMinimumPadsTheFirstTimeThenShifts) {
  ClockRig rig;
  FakeGraphClock graph;
  graph.now = 70000000;
  rig.clock->SetGraphClock(&graph);
  uint64_t video = rig.Stream(0xE0);
  rig.Pcr(900000);
  int32_t discontinuity = 0;
  // 100 ms ahead of the graph clock: 200 ms minimum - 100 ms + 50 ms over-pad.
  int64_t start = rig.Convert(video, 900000 + 9000, &discontinuity);
  EXPECT_EQ(start, 70000000 + 1000000 + 1500000);
  EXPECT_EQ(discontinuity, 1);
  EXPECT_EQ(rig.clock->Pad(), 1500000);
  // Later, the same shortfall moves the shift target back by 100 ms instead.
  graph.now += 2500000;
  start = rig.Convert(video, 900000 + 18000, &discontinuity);
  EXPECT_EQ(discontinuity, 0);
  EXPECT_EQ(start - graph.now, 1000000);
  EXPECT_EQ(rig.clock->ShiftTarget(), -1000000);
  rig.clock->SetGraphClock(nullptr);
}

TEST(PushClock, PcrWithDiscontinuityRaisesTheResyncAndIsDropped) {
  ClockRig rig;
  rig.Pcr(1000000);
  rig.Pcr(5000000, true);
  EXPECT_TRUE(rig.resync.IsRaised());
  EXPECT_EQ(rig.clock->LastPcr(), 1000000ll * 300);
}

// Feeds PCRs every 500 ms of host time with the stream clock running `rate` times as fast.
void FeedPcrs(ClockRig& rig, double rate, int seconds) {
  for (int i = 0; i < seconds * 2; ++i) {
    rig.time.Advance(500);
    rig.pcr += int64_t(13500000 * rate);
    rig.clock->NewPCRValue(uint64_t(rig.pcr), false, 0, &rig.resync);
  }
}

TEST(PushClock, LearnsRatesWithinTheSlavableRangeOnly) {
  {
    ClockRig rig;
    rig.clock->SetFilterState(CMPEG2PushClock::FilterState::kRunning, 0);
    FeedPcrs(rig, 1.06, 9);  // settling: nothing learned
    EXPECT_EQ(rig.clock->Subordinate().Brackets(), 0u);
    FeedPcrs(rig, 1.06, 20);
    EXPECT_DOUBLE_EQ(rig.clock->Rate(), 1.0);
  }
  ClockRig rig;
  rig.clock->SetFilterState(CMPEG2PushClock::FilterState::kRunning, 0);
  FeedPcrs(rig, 1.04, 30);
  EXPECT_NEAR(rig.clock->Rate(), 1.04, 1e-6);
  // The clock runs at that rate; an advise's wait in host time is the clock's wait divided by it.
  int64_t before = 0, after = 0;
  rig.clock->GetTime(&before);
  rig.time.Advance(1000);
  rig.clock->GetTime(&after);
  EXPECT_NEAR(double(after - before), 10400000.0, 2.0);
  uint64_t cookie = 0;
  ASSERT_EQ(rig.clock->AdviseTime(after, 1040000, 1, &cookie), S_OK);
  EXPECT_NEAR(double(rig.clock->NextAdviseTimeout()), 100.0, 1.0);
}

struct Signals : CAdviseList::CISignal {
  void SetEvent(uintptr_t event) override { events.push_back(event); }
  void ReleaseSemaphore(uintptr_t semaphore) override { semaphores.push_back(semaphore); }
  std::vector<uintptr_t> events;
  std::vector<uintptr_t> semaphores;
};

TEST(PushClock, AdviseRequests) {
  ClockRig rig;
  uint64_t cookie = 0;
  EXPECT_EQ(rig.clock->AdviseTime(0, 0, 1, &cookie), E_INVALIDARG);
  EXPECT_EQ(rig.clock->AdviseTime(10, -1, 1, &cookie), E_INVALIDARG);
  EXPECT_EQ(rig.clock->AdvisePeriodic(10, 0, 1, &cookie), E_INVALIDARG);
  EXPECT_EQ(rig.clock->AdvisePeriodic(INT64_MAX, 10, 1, &cookie), E_INVALIDARG);
  int64_t now = 0;
  rig.clock->GetTime(&now);
  uint64_t first = 0, periodic = 0;
  ASSERT_EQ(rig.clock->AdviseTime(now, 5000000, 11, &first), S_OK);
  ASSERT_EQ(rig.clock->AdvisePeriodic(now + 1000000, 2000000, 22, &periodic), S_OK);
  Signals signals;
  rig.time.Advance(300);
  rig.clock->ServiceAdvises(&signals);
  EXPECT_EQ(signals.semaphores.size(), 2u);  // at +100 ms and +300 ms
  EXPECT_TRUE(signals.events.empty());
  rig.time.Advance(250);
  rig.clock->ServiceAdvises(&signals);
  ASSERT_EQ(signals.events.size(), 1u);
  EXPECT_EQ(signals.events[0], 11u);
  // The fired request's node serves the next one; its old cookie cancels nothing.
  uint64_t second = 0;
  rig.clock->GetTime(&now);
  ASSERT_EQ(rig.clock->AdviseTime(now, 5000000, 33, &second), S_OK);
  EXPECT_EQ(rig.clock->Unadvise(first), E_FAIL);
  EXPECT_EQ(rig.clock->PendingAdvises(), 2u);
  EXPECT_EQ(rig.clock->Unadvise(second), S_OK);
  EXPECT_EQ(rig.clock->Unadvise(periodic), S_OK);
  EXPECT_EQ(rig.clock->PendingAdvises(), 0u);
  EXPECT_EQ(rig.clock->NextAdviseTimeout(), CMPEG2PushClock::kInfinite);
}

}  // namespace
