// The whole transport controller path over the benchmark stream held in memory: input samples
// through the controller lock and the clock's arrival note, the mapper, the content manager's PAT,
// PMT and PCR mappings, the push clock converting every PTS, and PES and section units copied into
// the pins' samples; the packet core alone on the same input; and the memory-copy pass of that
// input, which scripts/bench sets both against. The stream is made by make_bench_stream.sh, its
// path comes from QUILLON_BENCH_STREAM.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_controller.h"
#include "controller_fakes.h"
#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pes_stream_parser.h"
#include "demux/pmt_section_parser.h"
#include "demux/transport_controller.h"
#include "demux/transport_stream_mapper.h"
#include "demux_fakes.h"
#include "recycling_pin.h"
#include "recycling_source.h"
#include "tests/tools/memory_copy_pass.h"

namespace {

const char* StreamPath() {
  const char* path = std::getenv("QUILLON_BENCH_STREAM");
  return path ? path : "big.ts";
}

// Read once, shared by every benchmark of the program.
const StreamBytes& Stream() {
  static const StreamBytes stream = ReadStreamFile(StreamPath());
  return stream;
}

// The floor of a pass over the same input.
void MemoryCopy(benchmark::State& state) {
  const StreamBytes& stream = Stream();
  if (stream.empty()) {
    state.SkipWithError("no stream: run tests/demux/make_bench_stream.sh and set QUILLON_BENCH_STREAM");
    return;
  }
  MemoryCopyPass(state, stream);
}

void TransportController(benchmark::State& state) {
  const StreamBytes& stream = Stream();
  if (stream.empty()) {
    state.SkipWithError("no stream: run tests/demux/make_bench_stream.sh and set QUILLON_BENCH_STREAM");
    return;
  }
  BenchController bench;
  CMPEG2TransportController* controller = bench.controller;
  RecyclingPin &video = bench.video, &audio = bench.audio;

  auto pass = [&] {
    // Each pass is a run of its own, as after the filter is stopped and paused again: the stream
    // starts over with a clock that has no time base yet.
    controller->Activate();
    for (size_t at = 0; at < stream.size(); at += 65536) {
      size_t n = std::min<size_t>(65536, stream.size() - at);
      FakeInputSample sample(stream.data() + at, uint32_t(n));
      controller->ProcessSample(&sample);
    }
    return stream.size();
  };
  pass();
  uint64_t bytes = 0;
  uint64_t videoBefore = video.samples;
  for (auto _ : state) bytes += pass();
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["video samples/iter"] = double(video.samples - videoBefore) / double(state.iterations());
  state.counters["audio samples/iter"] = double(audio.samples) / double(state.iterations() + 1);
  state.counters["resyncs"] = double(bench.filter.resyncs);
}

// The packet core alone on the same input in memory: the mapper with the same parsers into
// recycled buffers, a clock stub that converts every PTS, no controller, no pins.
void PacketCore(benchmark::State& state) {
  const StreamBytes& stream = Stream();
  if (stream.empty()) {
    state.SkipWithError("no stream: run tests/demux/make_bench_stream.sh and set QUILLON_BENCH_STREAM");
    return;
  }
  FakeFilter filter;
  FakeClock clock;
  CTransportStreamMapper mapper(100, &filter, nullptr, nullptr);
  filter.mapper = &mapper;
  auto* source = new RecyclingSource;
  HRESULT hr;
  std::vector<std::pair<uint32_t, CDemuxBaseParser*>> maps = {
      {0x100, new CMpeg2PESStreamParser(source, nullptr, &clock, 0x100, nullptr, nullptr, &hr)},
      {0x101, new CMpeg2PESStreamParser(source, nullptr, &clock, 0x101, nullptr, nullptr, &hr)},
      {0x000, new CMpeg2PATSectionParser(-1, source, nullptr)},
      {0x1000, new CMpeg2PMTSectionParser(-1, source, nullptr)},
      {0x011, new CMpeg2NonVersionedPSIParse(source, nullptr)},
      {0x1000, new CMpeg2NonVersionedPSIParse(source, nullptr)},
      {0x100, new CMpeg2PCRParser(source, nullptr)}};
  for (auto& [pid, parser] : maps) mapper.AddParser(pid, parser);
  auto pass = [&] {
    for (size_t at = 0; at < stream.size(); at += 65536) {
      size_t n = std::min<size_t>(65536, stream.size() - at);
      mapper.Process(nullptr, stream.data() + at, uint32_t(n));
    }
    return stream.size();
  };
  pass();
  uint64_t bytes = 0;
  for (auto _ : state) bytes += pass();
  state.SetBytesProcessed(int64_t(bytes));
  for (auto& [pid, parser] : maps) {
    mapper.RemoveParser(pid, parser);
    parser->Release();
  }
  source->Release();
}

BENCHMARK(MemoryCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PacketCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TransportController)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
