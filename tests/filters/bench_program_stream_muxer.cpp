// The time-shift writer's byte path on the host: one second of a 19.39 Mbit/s stream (video in
// 4,000-byte units, AC-3 in 1,536-byte units, one channel info sample) stamped by the stream clock
// and written as program-stream packs. Bytes per second processed are reported.
#include <benchmark/benchmark.h>

#include <vector>

#include "filters/ac3_framer.h"
#include "filters/program_stream_muxer.h"
#include "filters/stream_clock.h"

static void BM_MuxOneSecond(benchmark::State& state) {
  const size_t videoUnits = 19006000 / 8 / 4000, audioUnits = 384000 / 8 / 1536;
  std::vector<uint8_t> video(4000), ac3(1536), text(600, 0x20);
  for (size_t i = 0; i < video.size(); ++i) video[i] = uint8_t(i * 7 + 1);
  // An AC-3 frame at 48 kHz and 384 kbit/s is 1,536 bytes.
  ac3[0] = 0x0B;
  ac3[1] = 0x77;
  ac3[4] = 0x1C;
  StreamClock clock;
  Ac3Framer framer;
  ProgramStreamMuxer mux;
  int64_t second = 0;
  for (auto _ : state) {
    size_t bytes = 0;
    for (size_t i = 0; i < videoUnits; ++i) {
      int64_t pts = clock.Map(second * 10000000 + int64_t(i) * 10000000 / int64_t(videoUnits));
      mux.Video(video.data(), video.size(), pts, clock.Scr());
      if (i % (videoUnits / audioUnits) == 0) {
        uint64_t at = framer.BytesFed();
        framer.Feed(ac3.data(), ac3.size());
        mux.Ac3(ac3.data(), ac3.size(), pts, clock.Scr(), framer, at);
        framer.Forget(at + ac3.size());
      }
      if (i == 0) mux.Text(text.data(), text.size(), pts, clock.Scr());
      bytes += mux.out.size();
      mux.out.clear();
    }
    ++second;
    state.SetBytesProcessed(state.bytes_processed() + int64_t(bytes));
  }
}
BENCHMARK(BM_MuxOneSecond)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
