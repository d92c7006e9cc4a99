// Measures the time-shift sink under Wine: a 19.39 Mbit/s stream (MPEG-2 video and 384 kbit/s
// AC-3 from the fixtures, repeated) fed through the video analyzer into the sink as fast as it
// takes it, written to a ring of 10-second files. Prints the write throughput and the process
// CPU time per second of stream. A measurement, not a test:
//   WINEPREFIX=$PWD/build/win/wineprefix /usr/lib/wine/wine64 build/win/bench/time_shift_sink_bench.exe [seconds]
#include <cstdio>
#include <cstdlib>

#include "filters/time_shift_sink.h"
#include "filters/time_shift_writer.h"
#include "filters/video_analyzer.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/feed_source.h"
#include "tests/filters/playback_graph.h"

namespace {

// A FILETIME counts 100 ns ticks in two 32-bit halves: 25,000,000 ticks give 2.5 s.
double Seconds(const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; }

// Kernel and user time summed over the process's threads, so it can grow faster than the wall
// clock. Only the difference between two calls is used.
double ProcessCpu() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return Seconds(kernel) + Seconds(user);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 60;
  using playback::Bytes;
  Bytes video = playback::Fixture("demux/video.m2v"), ac3 = playback::Fixture("demux/audio.ac3");
  const double videoBytesPerSecond = (19390000.0 - 384000.0) / 8, audioBytesPerSecond = 384000.0 / 8;
  const size_t videoUnit = 4000, audioUnit = 1536;
  // One second of units, stamped in order.
  auto second = [&](int s) {
    std::vector<feed::Unit> units;
    // Fractions of a unit are cut off: 2,375,750 / 4,000 gives 593 video units and 48,000 / 1,536
    // gives 31 audio units, 2,419,616 bytes in all.
    size_t videoUnits = size_t(videoBytesPerSecond / videoUnit), audioUnits = size_t(audioBytesPerSecond / audioUnit);
    // Static, so each second goes on in the fixtures where the one before stopped; the modulo
    // below wraps the positions round.
    static size_t v = 0, a = 0;
    for (size_t i = 0, j = 0; i < videoUnits || j < audioUnits;) {
      // Compares i / videoUnits with j / audioUnits without dividing, ties going to video: one
      // video unit, one audio unit, then video units 1 to 19 (19 * 31 = 589 <= 593) before the
      // next audio. Once one kind runs out, the other fills the rest.
      bool nextVideo = j >= audioUnits || (i < videoUnits && i * audioUnits <= j * videoUnits);
      feed::Unit unit;
      const Bytes& from = nextVideo ? video : ac3;
      size_t& at = nextVideo ? v : a;
      size_t n = nextVideo ? videoUnit : audioUnit;
      for (size_t k = 0; k < n; ++k) unit.bytes.push_back(from[(at + k) % from.size()]);
      at += n;
      unit.pin = nextVideo ? 0 : 1;
      // Multiplied before dividing to keep precision: video unit 1 is stamped 16,863. The result
      // stays below 10,000,000, so stamps never run into the next second.
      REFERENCE_TIME within = nextVideo ? REFERENCE_TIME(i) * 10000000 / REFERENCE_TIME(videoUnits)
                                        : REFERENCE_TIME(j) * 10000000 / REFERENCE_TIME(audioUnits);
      unit.time = REFERENCE_TIME(s) * 10000000 + within;
      units.push_back(std::move(unit));
      (nextVideo ? i : j)++;
    }
    return units;
  };

  ComScope com;
  CTestGraph graph;
  graph.Init();
  auto* source = new feed::CFeedSource();
  source->AddRef();
  HRESULT hr = S_OK;
  IBaseFilter* analyzer = nullptr;
  CVideoAnalyzer::CreateInstance(nullptr, &hr)
      ->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&analyzer));
  auto* sink = static_cast<CTimeShiftSink*>(CTimeShiftSink::CreateInstance(nullptr, &hr));
  sink->NonDelegatingAddRef();
  graph.Add(source, L"Demux");
  graph.Add(analyzer, L"Video Analyzer");
  graph.Add(sink, L"Time Shift Sink");
  graph.Connect(source, L"1", analyzer, L"Input");
  graph.Connect(analyzer, L"Output", sink, L"Video");
  graph.Connect(source, L"2", sink, L"Audio");
  sink->SetSegmentDuration(10 * 10000000LL);
  std::wstring list = playback::TempDir(L"timeshift-bench") + L"bench.lst";
  if (FAILED(sink->SetFileName(list.c_str(), nullptr))) {
    fprintf(stderr, "cannot make the list\n");
    return 1;
  }
  graph.Run();

  double bytes = 0;
  // Built completely before the clocks start, so making the units costs no measured time. 60
  // seconds take about 145 MB of payload.
  std::vector<std::vector<feed::Unit>> stream;
  for (int s = 0; s < seconds; ++s) {
    stream.push_back(second(s));
    // Counted now, because the units are moved away when they are fed.
    for (const feed::Unit& u : stream.back()) bytes += double(u.bytes.size());
  }
  double cpuBefore = ProcessCpu();
  DWORD start = GetTickCount();
  for (std::vector<feed::Unit>& units : stream) {
    source->Feed(std::move(units));
    WaitUntil([&] { return source->Delivered() == source->Count(); }, 60000);
  }
  // Delivered is not yet written: the clock stops only after this wait for the writer.
  sink->Writer()->WaitUntilWritten(120000);
  double wall = double(GetTickCount() - start) / 1000.0;
  double cpu = ProcessCpu() - cpuBefore;
  printf("stream: %d s at 19.39 Mbit/s, %.1f MB\n", seconds, bytes / 1e6);
  // 60 s of stream in 3 s of wall time prints 48.4 MB/s and 20.0 x.
  printf("write throughput: %.1f MB/s (%.1f x real time)\n", bytes / 1e6 / wall, double(seconds) / wall);
  printf("CPU (whole process: feed, analyzer, sink, writer): %.1f ms per second of stream\n",
         cpu * 1000.0 / double(seconds));
  // The throughput above counts the bytes fed, dropped or not, so the two figures belong together.
  printf("units dropped: %llu\n", (unsigned long long)sink->Writer()->Dropped());
  graph.Teardown();
  sink->NonDelegatingRelease();
  analyzer->Release();
  source->Release();
  return 0;
}
