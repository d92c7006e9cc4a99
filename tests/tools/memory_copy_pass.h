// The floor of a pass over an input already in memory, which scripts/bench sets the in-memory
// figures against: every byte copied once, each 64 KB sample into one buffer that stays in the
// cache.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

inline void MemoryCopyPass(benchmark::State& state, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> sample(65536);
  for (auto _ : state) {
    for (size_t at = 0; at < data.size(); at += sample.size()) {
      const size_t n = std::min(sample.size(), data.size() - at);
      std::memcpy(sample.data(), data.data() + at, n);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
