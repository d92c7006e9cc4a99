// The demultiplexer's throughput under Wine: the benchmark stream (make_bench_stream.sh) in 64 KB
// samples from a push source, through the demultiplexer and the provider's pins, into sinks that
// only count. Prints MB/s and the CPU time spent per second of stream (the stream is 60 s at
// 19.39 Mbit/s) for each pass with their best and median, then the same for the transport controller
// alone (same samples, pins that only recycle their buffers), built by the same compiler and run
// on the same C run-time: the difference is the graph's own cost. Not a test: run it by hand, e.g.
//   scripts/wine-run build/win/tests/demux/bench_demux_graph.exe Z:/path/to/big.ts [passes]
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/modulation.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "filters/network_provider.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/test_graph.h"

// The transport controller alone, for comparison.
#include "bench_controller.h"
#include "demux/transport_controller.h"
#include "recycling_pin.h"

using Microsoft::WRL::ComPtr;

namespace {

const CLSID kNullSinkClsid = {0x1d3a55c0, 0x2f4b, 0x4e0a, {0x8a, 0x61, 0x3c, 0x50, 0x7e, 0x14, 0x9b, 0x02}};

// A sink that counts what reaches it and signals the end of the stream.
class CNullSink : public CBaseFilter {
 public:
  class Pin : public CBaseInputPin {
   public:
    Pin(CNullSink* sink, HRESULT* phr)
        : CBaseInputPin(TEXT("null sink pin"), sink, &sink->m_Lock, phr, L"In"), m_pSink(sink) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // As a decoder would: room for a whole picture, and a Receive that does not wait.
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
      props->cBuffers = 0;
      props->cbBuffer = 65536;
      props->cbAlign = 1;
      props->cbPrefix = 0;
      return S_OK;
    }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      HRESULT hr = CBaseInputPin::Receive(sample);
      if (hr == S_OK) InterlockedExchangeAdd64(&m_pSink->bytes, sample->GetActualDataLength());
      return hr;
    }
    STDMETHODIMP EndOfStream() override {
      SetEvent(m_pSink->ended);
      return S_OK;
    }

   private:
    CNullSink* m_pSink;
  };

  CNullSink() : CBaseFilter(TEXT("null sink"), nullptr, &m_Lock, kNullSinkClsid), m_Pin(this, nullptr) {
    ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CNullSink() override { CloseHandle(ended); }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

  CCritSec m_Lock;
  Pin m_Pin;
  HANDLE ended;
  volatile LONGLONG bytes = 0;
};

double Seconds(const FILETIME& t) { return double(ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}.QuadPart) / 1e7; }

double ProcessCpu() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return Seconds(kernel) + Seconds(user);
}

// Best and median of the passes (the machine may be shared: one figure alone says little).
struct Figures {
  std::vector<double> mbps, cpuMs;
  void Add(double mb, double cpu) {
    mbps.push_back(mb);
    cpuMs.push_back(cpu);
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  void Print(const char* what) const {
    if (mbps.empty()) return;
    std::printf("%s: best %.1f MB/s, median %.1f MB/s; CPU per second of stream: best %.2f ms, median %.2f ms\n", what,
                *std::max_element(mbps.begin(), mbps.end()), Median(mbps),
                *std::min_element(cpuMs.begin(), cpuMs.end()), Median(cpuMs));
  }
};

// The transport controller alone over the same samples: what the graph adds is the rest.
void RunCore(const std::vector<uint8_t>& stream, size_t sampleSize, int passes, double streamSeconds) {
  BenchController bench;
  CMPEG2TransportController* controller = bench.controller;
  RecyclingPin &video = bench.video, &audio = bench.audio, &sections = bench.sections;
  Figures figures;
  for (int pass = 0; pass < passes; ++pass) {
    controller->Activate();
    double cpu0 = ProcessCpu();
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    for (size_t at = 0; at < stream.size(); at += sampleSize) {
      size_t n = std::min(sampleSize, stream.size() - at);
      FakeInputSample sample(stream.data() + at, uint32_t(n));
      controller->ProcessSample(&sample);
    }
    QueryPerformanceCounter(&t1);
    double cpu = ProcessCpu() - cpu0;
    double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
    double mbps = double(stream.size()) / seconds / 1e6;
    std::printf(
        "core pass %d: %.1f MB/s (%.3f s), CPU %.3f s: %.1f ms per second of stream; %llu video, %llu audio, "
        "%llu section samples\n",
        pass, mbps, seconds, cpu, cpu / streamSeconds * 1000, (unsigned long long)video.samples,
        (unsigned long long)audio.samples, (unsigned long long)sections.samples);
    figures.Add(mbps, cpu / streamSeconds * 1000);
  }
  figures.Print("transport controller alone");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* path = argc > 1 ? argv[1] : L"big.ts";
  int passes = argc > 2 ? _wtoi(argv[2]) : 3;
  ComScope com;
  PushSourceConfig config;
  config.type.majortype = MEDIATYPE_Stream;
  config.type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
  config.sampleSize = 188 * 348;
  config.bufferCount = 8;
  config.timed = false;
  if (!CPushSource::LoadFile(path, &config.data) || config.data.empty()) {
    std::fprintf(stderr, "cannot read %ls (make it with tests/demux/make_bench_stream.sh)\n", path);
    return 1;
  }
  const double streamSeconds = double(config.data.size()) * 8 / 19392658.0;
  Figures figures;
  for (int pass = 0; pass < passes; ++pass) {
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
    CTestGraph graph;
    graph.Init();
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> provider;
    CNetworkProvider::CreateInstance(nullptr, &hr)
        ->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(provider.GetAddressOf()));
    CUnknown* object = CMPEG2Demultiplexer::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> demux;
    object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(demux.GetAddressOf()));
    CPushSource* source = CPushSource::Create(config);
    source->AddRef();
    CNullSink* sinks[3];
    graph.Add(provider.Get(), L"Network Provider");
    graph.Add(demux.Get(), L"Demux");
    graph.Add(source->Filter(), L"Source");
    graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream");
    // Tuned as the graph thread tunes: the tables of the bench stream's program and its streams.
    ComPtr<INetworkProvider> tuning;
    provider.As(&tuning);
    const ULONG tables[] = {0x0000, 0x1000};
    tuning->SelectChannel(7, 0, kModulation8Vsb);
    tuning->MapPsiPids(tables, 2, FALSE);
    tuning->SetStreamPids(2, 0x81, 0x100, 0x101, -1, FALSE);
    const wchar_t* pins[] = {L"1", L"2", L"3"};
    for (int i = 0; i < 3; ++i) {
      sinks[i] = new CNullSink;
      sinks[i]->AddRef();
      graph.Add(sinks[i], pins[i]);
      graph.Connect(demux.Get(), pins[i], sinks[i], L"In");
    }
    // Paused first: allocators committed and threads started before the clock starts.
    graph.Pause();
    OAFilterState state;
    graph.GetState(10000, &state);
    double cpu0 = ProcessCpu();
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    graph.Run();
    HANDLE ends[3] = {sinks[0]->ended, sinks[1]->ended, sinks[2]->ended};
    WaitForMultipleObjects(3, ends, TRUE, 600000);
    QueryPerformanceCounter(&t1);
    double cpu = ProcessCpu() - cpu0;
    double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
    double mbps = double(config.data.size()) / seconds / 1e6;
    std::printf("pass %d: %.1f MB/s (%.3f s), CPU %.3f s: %.1f ms per second of stream; out %lld + %lld + %lld bytes\n",
                pass, mbps, seconds, cpu, cpu / streamSeconds * 1000, (long long)sinks[0]->bytes,
                (long long)sinks[1]->bytes, (long long)sinks[2]->bytes);
    figures.Add(mbps, cpu / streamSeconds * 1000);
    graph.Stop();
    graph.Teardown();
    for (CNullSink* sink : sinks) sink->Release();
    source->Release();
  }
  figures.Print("graph");
  RunCore(config.data, size_t(config.sampleSize), passes, streamSeconds);
  return 0;
}
