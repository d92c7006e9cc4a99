// How the section store grows: blocks of 20,000 distinct sections (event tables of many sources
// on 64 PIDs, as a long session across channels collects them) inserted into a store that
// already holds 0, 20,000 or 40,000 (then at its bound: each insert also drops the oldest), and
// sections received again, the common case of a tuned channel. An insert that walked the store
// would take longer with every block; an indexed one takes the same time per section.
#include <benchmark/benchmark.h>

#include <vector>

#include "tables/sections/section_store.h"
#include "tests/tables/section_encoders.h"

namespace {

constexpr uint32_t kBlock = 20000;

// The n-th distinct section: an event table of one event with a title.
Bytes Section(uint32_t n) {
  AtscEitSection eit;
  eit.header = LongHeader(kTableIdAtscEit, uint16_t(n / 64));
  eit.num_events_in_section = 1;
  const Bytes title = PlainMultipleString("An evening programme");
  *eit.events.Add() = {uint16_t(n % 0x3FFF), 1300000000 + n * 60, 0, 1800, title, {}};
  return EncodeAtscEit(eit);
}

uint16_t PidOf(uint32_t n) { return uint16_t(0x1D00 + n % 64); }

const std::vector<Bytes>& Sections() {
  static const std::vector<Bytes> sections = [] {
    std::vector<Bytes> out;
    for (uint32_t n = 0; n < 3 * kBlock; ++n) out.push_back(Section(n));
    return out;
  }();
  return sections;
}

void Store(uint32_t n) {
  const Bytes& s = Sections()[n];
  benchmark::DoNotOptimize(StoreSection(s.data(), s.size(), 1, 0, 30, PidOf(n)));
}

void BM_InsertBlock(benchmark::State& state) {
  const uint32_t already = uint32_t(state.range(0));
  Sections();  // made once, outside the timed blocks
  for (auto _ : state) {
    state.PauseTiming();
    ClearSectionStore();
    for (uint32_t n = 0; n < already; ++n) Store(n);
    state.ResumeTiming();
    for (uint32_t n = already; n < already + kBlock; ++n) Store(n);
  }
  ClearSectionStore();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_InsertBlock)->Arg(0)->Arg(kBlock)->Arg(2 * kBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReceiveAgain(benchmark::State& state) {
  ClearSectionStore();
  for (uint32_t n = 0; n < kBlock; ++n) Store(n);
  uint32_t n = 0;
  for (auto _ : state) {
    Store(n);
    n = n + 1 == kBlock ? 0 : n + 1;
  }
  ClearSectionStore();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ReceiveAgain);

}  // namespace

BENCHMARK_MAIN();
