// The transport mapper with PES parsers on video and audio, section parsers on the PSI PIDs and
// a PCR parser, into buffers that are recycled, over a file read in 64 KB samples. The stream
// is made by make_bench_stream.sh; its path comes from QUILLON_BENCH_STREAM.
// The counting operator new below pairs malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "demux/non_versioned_psi_parse.h"
#include "demux/pat_section_parser.h"
#include "demux/pcr_parser.h"
#include "demux/pes_stream_parser.h"
#include "demux/pmt_section_parser.h"
#include "demux/transport_stream_mapper.h"
#include "demux/ts_pass_through_parser.h"
#include "demux_fakes.h"
#include "recycling_source.h"

// Every allocation is counted: the per-packet path must make none.
static std::atomic<uint64_t> g_allocations{0};
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const char* StreamPath() {
  const char* path = std::getenv("QUILLON_BENCH_STREAM");
  return path ? path : "big.ts";
}

// extraPids: further PIDs mapped (to parsers that see no packet) to show the cost per packet does
// not grow with the number of mappings.
void TransportMapper(benchmark::State& state) {
  const uint32_t extraPids = uint32_t(state.range(0));
  FILE* probe = std::fopen(StreamPath(), "rb");
  if (!probe) {
    state.SkipWithError("no stream: run tests/demux/make_bench_stream.sh and set QUILLON_BENCH_STREAM");
    return;
  }
  std::fclose(probe);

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
      {0x100, new CMpeg2PCRParser(source, nullptr)}};
  for (uint32_t i = 0; i < extraPids; ++i)
    maps.push_back({0x200 + i, new CMpeg2PESStreamParser(source, nullptr, &clock, 0x200 + i, nullptr, nullptr, &hr)});
  for (auto& [pid, parser] : maps) mapper.AddParser(pid, parser);

  std::vector<uint8_t> sample(65536);
  uint64_t bytes = 0;
  auto pass = [&] {
    FILE* f = std::fopen(StreamPath(), "rb");
    size_t n;
    uint64_t read = 0;
    while ((n = std::fread(sample.data(), 1, sample.size(), f)) > 0) {
      mapper.Process(nullptr, sample.data(), uint32_t(n));
      read += n;
    }
    std::fclose(f);
    return read;
  };
  pass();  // the recycled output buffers are allocated here, once
  uint64_t unitsBefore = source->units;
  uint64_t before = g_allocations.load();
  for (auto _ : state) bytes += pass();
  uint64_t allocations = g_allocations.load() - before;
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["packets/s"] = benchmark::Counter(double(bytes / 188), benchmark::Counter::kIsRate);
  state.counters["allocs/iter"] = double(allocations) / double(state.iterations());
  state.counters["units/iter"] = double(source->units - unitsBefore) / double(state.iterations());
  for (auto& [pid, parser] : maps) {
    mapper.RemoveParser(pid, parser);
    parser->Release();
  }
  source->Release();
}

BENCHMARK(TransportMapper)->Arg(0)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
