// A transport or program controller with its push clock, wired as the filter wires them, over
// fakes of the filter, the host time and the registry.
#pragma once

#include <algorithm>

#include "controller_fakes.h"
#include "demux/program_controller.h"
#include "demux/transport_controller.h"

template <typename Controller>
struct ControllerRig {
  explicit ControllerRig(DemuxStats* counters = nullptr) {
    stats = counters ? counters : new DemuxStats;
    HRESULT hr = S_OK;
    clock = new CMPEG2PushClock(true, &key, stats, &time, 2000, 240000, 95, 105, 60, &hr);
    controller = new Controller(&key, &filter, stats, clock, &hr, &time);
    setup = hr;
    filter.controller = controller;
    clock->SetStreamNotify(controller->ContentManager());
    clock->SetControllerLock(controller->Lock());
    controller->UnmapAll();
    if (SUCCEEDED(setup)) setup = controller->Reset();
  }
  ~ControllerRig() {
    delete controller;
    delete clock;
    stats->Release();
  }
  // Feeds bytes in input samples of `chunk` bytes.
  void Feed(const std::vector<uint8_t>& bytes, size_t chunk = 65536) {
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      size_t n = std::min(chunk, bytes.size() - at);
      FakeInputSample sample(bytes.data() + at, uint32_t(n));
      controller->ProcessSample(&sample);
    }
  }

  FakeHostTime time;
  FakeStreamKey key;
  FakeDemuxFilter filter;
  DemuxStats* stats;
  CMPEG2PushClock* clock;
  Controller* controller;
  HRESULT setup;  // of the construction and the first Reset
};

using TransportRig = ControllerRig<CMPEG2TransportController>;
using ProgramRig = ControllerRig<CMPEG2ProgramController>;
