// Throughput of the caption extractor over a 60-second 1080i MPEG-2 stream at 15 Mbit/s with
// captions. The stream is made on demand in the build tree (target caption_benchmark_stream)
// and named by QUILLON_CAPTION_BENCH_STREAM or the built-in path.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "plinth/caption_extractor.h"
#include "tests/tools/memory_copy_pass.h"

namespace {

class CountingSink : public ICaptionSink {
 public:
  int64_t LatestSampleTime() override { return 0; }
  bool DeliverCaptions(const CaptionSample& s) override {
    bytes += uint64_t(s.count);
    return true;
  }
  void Diagnostic(bool, const char*) override {}
  uint64_t bytes = 0;
};

const StreamBytes& Stream() {
  static const StreamBytes data = [] {
    const char* path = std::getenv("QUILLON_CAPTION_BENCH_STREAM");
    return ReadStreamFile(path ? path : QUILLON_CAPTION_BENCH_DEFAULT);
  }();
  return data;
}

// The floor of a pass over the same input, which scripts/bench sets the extractor against.
void MemoryCopy(benchmark::State& state) {
  const StreamBytes& data = Stream();
  if (data.empty()) {
    state.SkipWithError("no stream: build the caption_benchmark_stream target");
    return;
  }
  MemoryCopyPass(state, data);
}
BENCHMARK(MemoryCopy)->Unit(benchmark::kMillisecond);

// Samples of the given size, as a source filter delivers them.
void BM_Extract(benchmark::State& state) {
  const StreamBytes& data = Stream();
  if (data.empty()) {
    state.SkipWithError("no stream: build the caption_benchmark_stream target");
    return;
  }
  size_t sample = size_t(state.range(0));
  CountingSink sink;
  auto extractor = CCaptionExtractor::Create(&sink);
  for (auto _ : state) {
    for (size_t at = 0; at < data.size(); at += sample) {
      size_t n = sample < data.size() - at ? sample : data.size() - at;
      extractor->Feed(data.data() + at, n);
    }
    extractor->EndOfStream();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["caption_samples"] = double(extractor->DeliveryCount()) / double(state.iterations());
}
BENCHMARK(BM_Extract)->Arg(188 * 7)->Arg(65536)->Unit(benchmark::kMillisecond);

// The per-byte entry point alone.
void BM_FeedByte(benchmark::State& state) {
  const StreamBytes& data = Stream();
  if (data.empty()) {
    state.SkipWithError("no stream: build the caption_benchmark_stream target");
    return;
  }
  CountingSink sink;
  auto extractor = CCaptionExtractor::Create(&sink);
  for (auto _ : state) {
    for (uint8_t byte : data) extractor->FeedByte(byte);
    extractor->EndOfStream();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_FeedByte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
