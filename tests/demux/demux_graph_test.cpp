// The demultiplexer in a Wine filter graph: a push source with an ffmpeg-made transport stream,
// a network provider that answers the registration by creating pins "1", "2" and "3", and
// recording sinks. The elementary streams match ffmpeg's extraction; state changes, releasing
// the graph and tunes while the graph is being built.
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "demux_instance.h"
#include "provider_double.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"

using Microsoft::WRL::ComPtr;

namespace {

std::vector<BYTE> Fixture(const char* name) {
  std::string path = std::string(QUILLON_DEMUX_FIXTURES) + "/" + name;
  std::wstring wide(path.begin(), path.end());
  std::vector<BYTE> data;
  CPushSource::LoadFile(wide.c_str(), &data);
  return data;
}

// Where the bytes a sink received lie in the expected stream (npos when they do not).
size_t Place(const std::vector<BYTE>& expected, const std::vector<BYTE>& got) {
  if (got.size() < 64) return std::string::npos;
  auto it = std::search(expected.begin(), expected.end(), got.begin(), got.begin() + 64);
  if (it == expected.end()) return std::string::npos;
  size_t at = size_t(it - expected.begin());
  if (at + got.size() > expected.size()) return std::string::npos;
  return std::equal(got.begin(), got.end(), expected.begin() + long(at)) ? at : std::string::npos;
}

std::vector<BYTE> Joined(CRecordingSink* sink) {
  std::vector<BYTE> all;
  for (const SinkEvent& e : sink->Samples()) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
  return all;
}

// push source -> demultiplexer (+ provider) -> sinks on "1", "2", "3".
struct DemuxGraph {
  explicit DemuxGraph(PushSourceConfig config, bool connectSinks = true) {
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
    EXPECT_EQ(graph.Init(), S_OK);
    provider = CProviderDouble::Create(providerFlag);
    demux = NewDemux();
    // The provider's tunes take its lock and then the filter's: it is registered without the
    // filter lock.
    CCritSec* filterLock = Impl(demux.Get())->pStateLock();
    provider->onRegister = [this, filterLock] { registeredUnderFilterLock = filterLock->IsLockedByMe(); };
    source = CPushSource::Create(config, sourceFlag);
    source->AddRef();
    EXPECT_EQ(graph.Add(provider, L"Network Provider"), S_OK);
    EXPECT_EQ(graph.Add(demux.Get(), L"Demux"), S_OK);
    EXPECT_EQ(graph.Add(source->Filter(), L"Source"), S_OK);
    EXPECT_EQ(graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream"), S_OK);
    if (!connectSinks) return;
    RecordingSinkConfig sectionsConfig;
    RecordingSinkConfig videoConfig;  // cannot block: delivered on the input thread
    RecordingSinkConfig audioConfig;
    audioConfig.receiveCanBlock = true;
    sinks[0] = CRecordingSink::Create(sectionsConfig, sinkFlags[0]);
    sinks[1] = CRecordingSink::Create(videoConfig, sinkFlags[1]);
    sinks[2] = CRecordingSink::Create(audioConfig, sinkFlags[2]);
    for (CRecordingSink* sink : sinks) sink->AddRef();
    const wchar_t* pins[] = {L"1", L"2", L"3"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(graph.Add(sinks[i]->Filter(), pins[i]), S_OK);
      EXPECT_EQ(graph.Connect(demux.Get(), pins[i], sinks[i]->Filter(), L"In"), S_OK) << i;
    }
  }
  ~DemuxGraph() { Release(); }
  void Release() {
    graph.Teardown();
    for (CRecordingSink*& sink : sinks)
      if (sink) {
        sink->Release();
        sink = nullptr;
      }
    if (source) source->Release();
    source = nullptr;
    if (provider) provider->Release();
    provider = nullptr;
    demux.Reset();
  }

  CTestGraph graph;
  LifetimeFlagPtr providerFlag = MakeLifetimeFlag();
  LifetimeFlagPtr sourceFlag = MakeLifetimeFlag();
  LifetimeFlagPtr sinkFlags[3] = {MakeLifetimeFlag(), MakeLifetimeFlag(), MakeLifetimeFlag()};
  CProviderDouble* provider = nullptr;
  ComPtr<IBaseFilter> demux;
  CPushSource* source = nullptr;
  CRecordingSink* sinks[3] = {};
  bool registeredUnderFilterLock = false;
};

PushSourceConfig TransportSource(std::vector<BYTE> data) {
  PushSourceConfig config;
  config.type.majortype = MEDIATYPE_Stream;
  config.type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
  config.data = std::move(data);
  config.sampleSize = 188 * 64;
  config.timed = false;
  return config;
}

class DemuxGraphTest : public ::testing::Test {
 protected:
  ComScope com_;
};

TEST_F(DemuxGraphTest, ElementaryStreamsOfTheTunerGraphMatchFfmpeg) {
  std::vector<BYTE> ts = Fixture("av.ts");
  std::vector<BYTE> video = Fixture("video.m2v");
  std::vector<BYTE> audio = Fixture("audio.ac3");
  ASSERT_FALSE(ts.empty());
  DemuxGraph g(TransportSource(ts));
  EXPECT_EQ(g.provider->registrations.load(), 1);
  EXPECT_FALSE(g.registeredUnderFilterLock);
  ASSERT_EQ(g.graph.Run(), S_OK);
  ASSERT_TRUE(g.sinks[1]->WaitForEndOfStream(10000));
  ASSERT_TRUE(g.sinks[2]->WaitForEndOfStream(10000));
  ASSERT_TRUE(g.sinks[0]->WaitForEndOfStream(10000));
  g.graph.Stop();
  std::vector<BYTE> gotVideo = Joined(g.sinks[1]);
  std::vector<BYTE> gotAudio = Joined(g.sinks[2]);
  size_t videoAt = Place(video, gotVideo);
  size_t audioAt = Place(audio, gotAudio);
  ASSERT_NE(videoAt, std::string::npos) << gotVideo.size();
  ASSERT_NE(audioAt, std::string::npos) << gotAudio.size();
  // Before the clock's time base nothing is delivered; at the end of the stream a unit still
  // open is dropped.
  EXPECT_LT(videoAt, video.size() / 2);
  EXPECT_GT(videoAt + gotVideo.size(), video.size() - 20000);
  EXPECT_GT(audioAt + gotAudio.size(), audio.size() - 4000);
  std::vector<SinkEvent> videoSamples = g.sinks[1]->Samples();
  EXPECT_TRUE(videoSamples[0].discontinuity);
  EXPECT_TRUE(videoSamples[0].hasTime);
  // The sections pin always has a queue thread; the video pin, whose sink cannot block, none.
  DWORD worker = g.source->OutputPin()->WorkerThreadId();
  std::vector<SinkEvent> sections = g.sinks[0]->Samples();
  ASSERT_FALSE(sections.empty());
  for (const SinkEvent& e : sections) {
    EXPECT_NE(e.threadId, worker);
    DWORD pid = e.typeSpecificFlags & 0x1FFF;
    EXPECT_TRUE(pid == 0 || pid == 0x1000) << pid;
    EXPECT_EQ(e.bytes[0], pid == 0 ? 0 : 2);  // PAT or PMT
  }
  for (const SinkEvent& e : videoSamples) EXPECT_EQ(e.threadId, worker);
}

TEST_F(DemuxGraphTest, NestedFlushesPassOneBeginAndOneEnd) {
  DemuxGraph g(TransportSource(Fixture("av.ts")));
  ASSERT_EQ(g.graph.Pause(), S_OK);
  CMPEG2Demultiplexer* demux = Impl(g.demux.Get());
  auto* pin = static_cast<CMPEG2DemuxOutputPin*>(demux->GetPin(2));
  g.sinks[1]->Clear();
  EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(pin->DeliverBeginFlush(), S_OK);
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
  EXPECT_EQ(pin->DeliverEndFlush(), S_OK);  // unmatched: the count stays at 0
  EXPECT_EQ(pin->FlushCount(), 0);
  EXPECT_EQ(g.sinks[1]->CountOf(SinkEvent::BeginFlush), 1u);
  EXPECT_EQ(g.sinks[1]->CountOf(SinkEvent::EndFlush), 1u);
  ComPtr<IAMPushSource> push;
  ASSERT_EQ(pin->QueryInterface(IID_IAMPushSource, reinterpret_cast<void**>(push.GetAddressOf())), S_OK);
  ULONG flags = 0;
  EXPECT_EQ(push->GetPushSourceFlags(&flags), S_OK);
  EXPECT_EQ(flags, ULONG(AM_PUSHSOURCECAPS_NOT_LIVE));
  FILTER_STATE state;
  EXPECT_EQ(g.demux->GetState(0, &state), VFW_S_CANT_CUE);
  g.graph.Stop();
}

TEST_F(DemuxGraphTest, TwoHundredStateCyclesNeitherLeakNorHang) {
  PushSourceConfig config = TransportSource(Fixture("av.ts"));
  config.loop = true;
  DemuxGraph g(config);
  DWORD handlesBefore = 0, handlesAfter = 0;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(g.graph.Pause(), S_OK) << i;
    ASSERT_EQ(g.graph.Run(), S_OK) << i;
    if (i == 10) GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    if (i % 20 == 0) {
      EXPECT_TRUE(g.sinks[2]->WaitForSamples(1, 5000)) << i;
    }
    ASSERT_EQ(g.graph.Stop(), S_OK) << i;
    g.sinks[2]->Clear();
  }
  GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
  EXPECT_LT(handlesAfter, handlesBefore + 40);
}

TEST_F(DemuxGraphTest, ReleasingTheGraphFreesTheDemultiplexerAndItsProvider) {
  LONG before = CMPEG2Demultiplexer::Instances();
  LifetimeFlagPtr providerFlag;
  {
    DemuxGraph g(TransportSource(Fixture("av.ts")));
    providerFlag = g.providerFlag;
    ASSERT_TRUE(g.provider->Registered());
    // The graph runs on the demultiplexer's own clock.
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(g.demux->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(clock.GetAddressOf())), S_OK);
    ComPtr<IMediaFilter> graphFilter;
    g.graph.Graph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(graphFilter.GetAddressOf()));
    ASSERT_EQ(graphFilter->SetSyncSource(clock.Get()), S_OK);
    clock.Reset();
    graphFilter.Reset();
    ASSERT_EQ(g.graph.Run(), S_OK);
    EXPECT_TRUE(g.sinks[1]->WaitForSamples(1, 5000));
    g.graph.Stop();
  }
  EXPECT_EQ(CMPEG2Demultiplexer::Instances(), before);
  EXPECT_TRUE(providerFlag->destroyed);
}

TEST_F(DemuxGraphTest, RegistrationRefusedLeavesNoProvider) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
  CTestGraph graph;
  ASSERT_EQ(graph.Init(), S_OK);
  CProviderDouble* provider = CProviderDouble::Create();
  provider->refuse = E_FAIL;
  ComPtr<IBaseFilter> demux = NewDemux();
  CPushSource* source = CPushSource::Create(TransportSource(Fixture("av.ts")));
  source->AddRef();
  graph.Add(provider, L"Network Provider");
  graph.Add(demux.Get(), L"Demux");
  graph.Add(source->Filter(), L"Source");
  ASSERT_EQ(graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream"), S_OK);
  EXPECT_EQ(provider->registrations.load(), 1);
  EXPECT_FALSE(Impl(demux.Get())->Registration()->Registered());
  graph.Teardown();
  EXPECT_EQ(provider->unregistrations.load(), 0);  // nothing held, nothing to give up
  source->Release();
  provider->Release();
}

// A provider whose tunes take its own lock and then the demultiplexer's, while the graph is
// being built again and again (the registration takes the provider's lock from inside the
// demultiplexer's connection): neither may wait for the other.
TEST_F(DemuxGraphTest, TunesWhileTheGraphIsBuilt) {
  CProviderDouble* provider = CProviderDouble::Create();
  std::atomic<bool> done{false};
  std::thread tuner([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!done) provider->Tune();
    CoUninitialize();
  });
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread builder([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int i = 0; i < 20; ++i) {
      RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
      CTestGraph graph;
      graph.Init();
      ComPtr<IBaseFilter> demux = NewDemux();
      CPushSource* source = CPushSource::Create(TransportSource(Fixture("av.ts")));
      source->AddRef();
      graph.Add(provider, L"Network Provider");
      graph.Add(demux.Get(), L"Demux");
      graph.Add(source->Filter(), L"Source");
      graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream");
      graph.Teardown();
      source->Release();
    }
    CoUninitialize();
    SetEvent(finished);
  });
  bool inTime = WaitForSingleObject(finished, 60000) == WAIT_OBJECT_0;
  done = true;
  if (!inTime) {
    ADD_FAILURE() << "the build and the tunes wait for each other";
    TerminateProcess(GetCurrentProcess(), 1);
  }
  builder.join();
  tuner.join();
  EXPECT_EQ(provider->registrations.load(), 20);
  EXPECT_EQ(provider->unregistrations.load(), 20);
  CloseHandle(finished);
  provider->Release();
}

}  // namespace
