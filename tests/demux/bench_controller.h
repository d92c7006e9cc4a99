// The transport controller as both benchmarks drive it: fake filter and stream key, the push
// clock, and recycling pins for video (0x100), AC-3 (0x101) and the sections (0x11, 0x1000).
#pragma once

#include "controller_fakes.h"
#include "demux/host_time.h"
#include "demux/push_clock.h"
#include "demux/transport_controller.h"
#include "recycling_pin.h"

struct BenchController {
  BenchController() {
    HRESULT hr = S_OK;
    clock = new CMPEG2PushClock(true, &key, stats, SteadyHostTime(), 2000, 240000, 95, 105, 60, &hr);
    controller = new CMPEG2TransportController(&key, &filter, stats, clock, &hr, SteadyHostTime());
    filter.controller = controller;
    clock->SetStreamNotify(controller->ContentManager());
    clock->SetControllerLock(controller->Lock());
    controller->UnmapAll();
    controller->Reset();
    controller->MapStream(0x100, &video, CMPEG2Controller::kPes, nullptr);
    controller->MapStream(0x101, &audio, CMPEG2Controller::kPes, nullptr);
    controller->MapStream(0x11, &sections, CMPEG2Controller::kPsi, nullptr);
    controller->MapStream(0x1000, &sections, CMPEG2Controller::kPsi, nullptr);
  }
  ~BenchController() {
    delete controller;
    delete clock;
    stats->Release();
  }
  BenchController(const BenchController&) = delete;
  BenchController& operator=(const BenchController&) = delete;

  FakeStreamKey key;
  FakeDemuxFilter filter;
  DemuxStats* stats = new DemuxStats;
  CMPEG2PushClock* clock = nullptr;
  CMPEG2TransportController* controller = nullptr;
  RecyclingPin video, audio, sections{true, 4096};
};
