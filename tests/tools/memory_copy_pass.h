// The floor of a pass over an input already in memory, which scripts/bench sets the in-memory
// figures against: every byte copied once, each 64 KB sample into one buffer that stays in the
// cache. The input and that buffer both start on a cache line, so the floor does not move with
// where the heap placed them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tests/tools/stream_in_memory.h"

inline void MemoryCopyPass(benchmark::State& state, const StreamBytes& data) {
  StreamBytes sample(65536);
  for (auto _ : state) {
    for (size_t at = 0; at < data.size(); at += sample.size()) {
      const size_t n = std::min(sample.size(), data.size() - at);
      std::memcpy(sample.data(), data.data() + at, n);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
