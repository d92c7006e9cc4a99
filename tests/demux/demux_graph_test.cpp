// The demultiplexer in a Wine filter graph: a push source with an ffmpeg-made transport stream,
// the application's network provider, which answers the demultiplexer's registration by creating
// pins "1", "2" and "3" and maps the program's PIDs on them when tuned, and recording sinks. The
// elementary streams match ffmpeg's extraction; state changes, releasing the graph, and a tune
// that holds the provider while the demultiplexer registers.
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/modulation.h"
#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "demux_instance.h"
#include "dshow/base_input_pin.h"
#include "dshow/media_sample.h"
#include "dshow/sdk/bda_guids.h"
#include "picky_sink.h"
#include "provider_probe.h"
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

// The program of the fixtures (ffmpeg's numbering): its PMT and its two streams.
constexpr ULONG kPmtPid = 0x1000;
constexpr LONG kVideoPid = 0x100;
constexpr LONG kAudioPid = 0x101;

void ClearDemuxKey() { RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer"); }

// push source -> demultiplexer (+ network provider) -> sinks on "1", "2", "3", tuned as the graph
// thread tunes: a channel kept for the first pause, the tables on "1" and the program's streams.
struct DemuxGraph {
  explicit DemuxGraph(PushSourceConfig config, bool connectSinks = true) {
    ClearDemuxKey();
    EXPECT_EQ(graph.Init(), S_OK);
    probe = CProviderProbe::Create(providerFlag);
    provider = probe->As<IBaseFilter>();
    tuning = probe->As<INetworkProvider>();
    demux = NewDemux();
    // The provider's tunes take its lock and then the filter's: it is registered without the
    // filter lock.
    CCritSec* filterLock = Impl(demux.Get())->pStateLock();
    probe->onProviderQuery = [this, filterLock] {
      if (filterLock->IsLockedByMe()) registeredUnderFilterLock = true;
    };
    source = CPushSource::Create(config, sourceFlag);
    source->AddRef();
    EXPECT_EQ(graph.Add(provider.Get(), L"Network Provider"), S_OK);
    EXPECT_EQ(graph.Add(demux.Get(), L"Demux"), S_OK);
    EXPECT_EQ(graph.Add(source->Filter(), L"Source"), S_OK);
    EXPECT_EQ(graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream"), S_OK);
    EXPECT_EQ(tuning->SelectChannel(7, 0, kModulation8Vsb), S_OK);
    const ULONG tables[] = {0x0000, kPmtPid};
    tuning->MapPsiPids(tables, 2, FALSE);  // fails on the tuner's side only: there is no tuner
    EXPECT_EQ(tuning->SetStreamPids(2, 0x81, kVideoPid, kAudioPid, -1, FALSE), S_OK);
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
    tuning.Reset();
    provider.Reset();
    if (probe) probe->Release();
    probe = nullptr;
    demux.Reset();
  }

  CTestGraph graph;
  LifetimeFlagPtr providerFlag = MakeLifetimeFlag();
  LifetimeFlagPtr sourceFlag = MakeLifetimeFlag();
  LifetimeFlagPtr sinkFlags[3] = {MakeLifetimeFlag(), MakeLifetimeFlag(), MakeLifetimeFlag()};
  CProviderProbe* probe = nullptr;
  ComPtr<IBaseFilter> provider;
  ComPtr<INetworkProvider> tuning;
  ComPtr<IBaseFilter> demux;
  CPushSource* source = nullptr;
  CRecordingSink* sinks[3] = {};
  std::atomic<bool> registeredUnderFilterLock{false};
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

// A network provider that refuses every registration, which the application's provider never
// does: it stands in for another provider, to show that a refused registration holds nothing.
class CRefusingProvider : public CBaseFilter, public IBDA_NetworkProvider {
 public:
  CRefusingProvider() : CBaseFilter(TEXT("refusing network provider"), nullptr, &m_Lock, GUID_NULL) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IBDA_NetworkProvider) return GetInterface(static_cast<IBDA_NetworkProvider*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  STDMETHODIMP PutSignalSource(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetSignalSource(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNetworkType(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP PutTuningSpace(REFGUID) override { return E_NOTIMPL; }
  STDMETHODIMP GetTuningSpace(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterDeviceFilter(IUnknown*, ULONG* context) override {
    ++registrations;
    *context = 1;
    return E_FAIL;
  }
  STDMETHODIMP UnRegisterDeviceFilter(ULONG) override {
    ++unregistrations;
    return S_OK;
  }
  std::atomic<int> registrations{0};
  std::atomic<int> unregistrations{0};

 private:
  CCritSec m_Lock;
};

// Stands in for the tuner on the provider's "Antenna Out": it has no control nodes, and a hook
// runs when its topology is asked for (a tune does that under the provider's lock).
class CAntennaGate : public CBaseFilter {
 public:
  CAntennaGate() : CBaseFilter(TEXT("antenna gate"), nullptr, &m_Lock, GUID_NULL), m_Pin(this, &m_Lock) {}
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IBDA_Topology) {
      if (onTopologyQuery) onTopologyQuery();
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
  std::function<void()> onTopologyQuery;

 private:
  class Pin : public CBaseInputPin {
   public:
    Pin(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin(TEXT("antenna"), filter, lock, nullptr, L"Antenna In") {}
    HRESULT CheckMediaType(const CMediaType* type) override {
      return type->majortype == KSDATAFORMAT_TYPE_BDA_ANTENNA ? S_OK : S_FALSE;
    }
  };
  CCritSec m_Lock;
  Pin m_Pin;
};

class DemuxGraphTest : public ::testing::Test {
 protected:
  ComScope com_;
};

// Runs work on two threads of the multithreaded apartment; when they have not both finished in
// 20 s they wait for each other, which cannot be undone: the process ends.
void BothFinishOrDeadlock(std::function<void()> first, std::function<void()> second, const char* what) {
  HANDLE finished[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  auto onMta = [](HANDLE done, std::function<void()> work) {
    return std::thread([done, work] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      work();
      CoUninitialize();
      SetEvent(done);
    });
  };
  std::thread a = onMta(finished[0], std::move(first));
  std::thread b = onMta(finished[1], std::move(second));
  if (WaitForMultipleObjects(2, finished, TRUE, 20000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << what;
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  a.join();
  b.join();
  for (HANDLE event : finished) CloseHandle(event);
}

// A sample made by the test, with no allocator behind it; a hook runs when a receiving pin reads
// its properties (inside that pin's Receive).
class CHookedSample : public CMediaSample {
 public:
  explicit CHookedSample(std::vector<BYTE>& data)
      : CMediaSample(TEXT("hooked sample"), nullptr, nullptr, data.data(), LONG(data.size())) {}
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&m_cRef)); }
  STDMETHODIMP GetProperties(DWORD size, BYTE* properties) override {
    if (onProperties) onProperties();
    return CMediaSample::GetProperties(size, properties);
  }
  std::function<void()> onProperties;
};

TEST_F(DemuxGraphTest, ElementaryStreamsOfTheTunerGraphMatchFfmpeg) {
  std::vector<BYTE> ts = Fixture("av.ts");
  std::vector<BYTE> video = Fixture("video.m2v");
  std::vector<BYTE> audio = Fixture("audio.ac3");
  ASSERT_FALSE(ts.empty());
  DemuxGraph g(TransportSource(ts));
  // The registration made the three pins.
  EXPECT_EQ(CTestGraph::PinNames(g.demux.Get()), (std::vector<std::wstring>{L"MPEG-2 Stream", L"1", L"2", L"3"}));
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
    ASSERT_TRUE(Impl(g.demux.Get())->Registration()->Registered());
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
  ClearDemuxKey();
  CTestGraph graph;
  ASSERT_EQ(graph.Init(), S_OK);
  auto* provider = new CRefusingProvider;
  provider->AddRef();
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

// The graph thread's tunes take the provider's lock and then, mapping PIDs, the demultiplexer's;
// the demultiplexer registers with the provider when its input connects. Here a tune stops inside
// the provider, holding its lock, until a new connection of the demultiplexer's input has begun
// registering. Had the registration taken the demultiplexer's lock first, each would now wait for
// the other.
TEST_F(DemuxGraphTest, ATuneHoldingTheProviderDoesNotWaitForARegistration) {
  ClearDemuxKey();
  CTestGraph graph;
  ASSERT_EQ(graph.Init(), S_OK);
  CProviderProbe* probe = CProviderProbe::Create();
  ASSERT_NE(probe, nullptr);
  ComPtr<IBaseFilter> provider = probe->As<IBaseFilter>();
  ComPtr<INetworkProvider> tuning = probe->As<INetworkProvider>();
  auto* antenna = new CAntennaGate;
  antenna->AddRef();
  ComPtr<IBaseFilter> demux = NewDemux();
  CPushSource* source = CPushSource::Create(TransportSource(Fixture("av.ts")));
  source->AddRef();
  ASSERT_EQ(graph.Add(provider.Get(), L"Network Provider"), S_OK);
  ASSERT_EQ(graph.Add(antenna, L"Tuner"), S_OK);
  ASSERT_EQ(graph.Add(demux.Get(), L"Demux"), S_OK);
  ASSERT_EQ(graph.Add(source->Filter(), L"Source"), S_OK);
  ASSERT_EQ(graph.Connect(provider.Get(), L"Antenna Out", antenna, L"Antenna In"), S_OK);
  // The provider already holds the demultiplexer's pins (an earlier registration), so a tune
  // maps on them.
  ULONG context = 0;
  ASSERT_EQ(probe->As<IBDA_NetworkProvider>()->RegisterDeviceFilter(demux.Get(), &context), S_OK);

  HANDLE tuneInside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE registering = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> gateUsed{false}, armed{false}, registrationWhileTuning{false};
  // The tune asks the tuner for its PID filter under the provider's lock, before it maps the
  // demultiplexer's pins.
  antenna->onTopologyQuery = [&] {
    if (gateUsed.exchange(true)) return;
    SetEvent(tuneInside);
    registrationWhileTuning = WaitForSingleObject(registering, 10000) == WAIT_OBJECT_0;
  };
  probe->onProviderQuery = [&] {
    if (armed) SetEvent(registering);
  };
  HRESULT tuned = E_PENDING, connected = E_PENDING;
  bool tuneHeld = false;
  BothFinishOrDeadlock([&] { tuned = tuning->SetStreamPids(2, 0x81, kVideoPid, kAudioPid, -1, FALSE); },
                       [&] {
                         tuneHeld = WaitForSingleObject(tuneInside, 10000) == WAIT_OBJECT_0;
                         armed = true;
                         if (tuneHeld)
                           connected = graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream");
                         else
                           SetEvent(registering);
                       },
                       "the tune and the registration wait for each other");
  ASSERT_TRUE(tuneHeld) << "the tune never asked the tuner";
  EXPECT_TRUE(registrationWhileTuning) << "the registration did not begin while the tune held the provider";
  EXPECT_EQ(tuned, S_OK);
  EXPECT_EQ(connected, S_OK);
  EXPECT_TRUE(Impl(demux.Get())->Registration()->Registered());
  for (HANDLE event : {tuneInside, registering}) CloseHandle(event);
  graph.Teardown();
  source->Release();
  antenna->Release();
  tuning.Reset();
  provider.Reset();
  probe->Release();
}

// A sample that carries a media type has it checked inside Receive, under the receive lock; a
// mapping takes the filter lock and then the receive lock. Here the mapping holds the filter lock
// while the sample is inside Receive: had the check taken the filter lock, each would now wait
// for the other.
TEST_F(DemuxGraphTest, ATypedSampleAndAMappingWaitForNeither) {
  DemuxGraph g(TransportSource(Fixture("av.ts")), false);
  ASSERT_EQ(g.demux->Pause(), S_OK);  // the demultiplexer alone: the source stays stopped
  CMPEG2Demultiplexer* demux = Impl(g.demux.Get());
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(demux->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(input.GetAddressOf())), S_OK);
  ComPtr<IMPEG2PIDMap> map;
  ASSERT_EQ(demux->GetPin(2)->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(map.GetAddressOf())), S_OK);

  std::vector<BYTE> packet(188, 0xFF);
  packet[0] = 0x47;
  packet[1] = 0x1F;
  CHookedSample sample(packet);
  sample.AddRef();
  CMediaType type;
  type.majortype = MEDIATYPE_Stream;
  type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
  ASSERT_EQ(sample.SetMediaType(&type), S_OK);
  HANDLE receiving = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE filterHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sample.onProperties = [&] {
    SetEvent(receiving);
    WaitForSingleObject(filterHeld, 5000);
  };
  HRESULT received = E_PENDING, mapped = E_PENDING;
  BothFinishOrDeadlock([&] { received = input->Receive(&sample); },
                       [&] {
                         WaitForSingleObject(receiving, 5000);
                         CCritSec* filterLock = demux->pStateLock();
                         filterLock->Lock();
                         SetEvent(filterHeld);
                         ULONG pid = 0x200;
                         mapped = map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
                         filterLock->Unlock();
                       },
                       "a typed sample and a mapping wait for each other");
  EXPECT_EQ(received, S_OK);
  EXPECT_EQ(mapped, S_OK);
  // A type of the other stream kind is still refused on the streaming path.
  type.subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
  sample.onProperties = nullptr;
  ASSERT_EQ(sample.SetMediaType(&type), S_OK);
  EXPECT_EQ(input->Receive(&sample), VFW_E_INVALIDMEDIATYPE);
  g.demux->Stop();
  CloseHandle(receiving);
  CloseHandle(filterHeld);
}

// The provider answers a registration by making pins "1", "2" and "3" again. A connection the
// input refuses must not register, or the connected sinks lose their pins.
TEST_F(DemuxGraphTest, ARefusedConnectionKeepsThePinsAndTheirSinks) {
  DemuxGraph g(TransportSource(Fixture("av.ts")));
  CMPEG2Demultiplexer* demux = Impl(g.demux.Get());
  CBasePin* first = demux->GetPin(1);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->IsConnected());
  CMediaType type;
  type.majortype = MEDIATYPE_Stream;
  type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
  ComPtr<IPin> upstream;
  ASSERT_EQ(CTestGraph::FindPin(g.source->Filter(), L"Out", upstream.GetAddressOf()), S_OK);
  EXPECT_EQ(demux->GetPin(0)->ReceiveConnection(upstream.Get(), &type), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(demux->GetPin(1), first);
  EXPECT_TRUE(demux->GetPin(1)->IsConnected());
  EXPECT_TRUE(demux->GetPin(2)->IsConnected());
  EXPECT_TRUE(demux->GetPin(3)->IsConnected());
}

// A stopped pin that is connected takes a new type through a reconnection; when the
// reconnection fails, the old type and the old connection come back.
TEST_F(DemuxGraphTest, SetOutputPinMediaTypeReconnectsAStoppedPin) {
  DemuxGraph g(TransportSource(Fixture("av.ts")), false);
  auto* sink = new CPickySink;
  sink->AddRef();
  ASSERT_EQ(g.graph.Add(sink, L"Picky"), S_OK);
  ASSERT_EQ(g.graph.Connect(g.demux.Get(), L"2", sink, L"In"), S_OK);
  CMPEG2Demultiplexer* demux = Impl(g.demux.Get());
  auto* pin = static_cast<CMPEG2DemuxOutputPin*>(demux->GetPin(2));
  const CMediaType old = pin->OwnMediaType();
  CMediaType changed = old;
  changed.subtype = MEDIASUBTYPE_MPEG1Payload;
  ComPtr<IMpeg2Demultiplexer> control;
  g.demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(control.GetAddressOf()));
  EXPECT_EQ(control->SetOutputPinMediaType(const_cast<LPWSTR>(L"2"), &changed), S_OK);
  ASSERT_TRUE(pin->IsConnected());
  EXPECT_TRUE(pin->CurrentMediaType() == changed);
  EXPECT_TRUE(pin->OwnMediaType() == changed);

  sink->refuseConnections = 1;
  EXPECT_TRUE(FAILED(control->SetOutputPinMediaType(const_cast<LPWSTR>(L"2"), const_cast<CMediaType*>(&old))));
  ASSERT_TRUE(pin->IsConnected());
  EXPECT_TRUE(pin->CurrentMediaType() == changed);
  EXPECT_TRUE(pin->OwnMediaType() == changed);
  g.Release();
  sink->Release();
}

// An output pin that cannot become active fails the pause; the pins made active before it and
// the controller are undone and the filter stays stopped, so a later pause can succeed.
TEST_F(DemuxGraphTest, APinThatCannotBecomeActiveFailsThePauseAndUndoesIt) {
  DemuxGraph g(TransportSource(Fixture("av.ts")));
  auto* sink = new CPickySink;
  sink->AddRef();
  sink->uncommittable = true;
  ComPtr<IMpeg2Demultiplexer> control;
  g.demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(control.GetAddressOf()));
  AM_MEDIA_TYPE video{};
  video.majortype = MEDIATYPE_Video;
  ComPtr<IPin> extra;
  ASSERT_EQ(control->CreateOutputPin(&video, const_cast<LPWSTR>(L"4"), extra.GetAddressOf()), S_OK);
  ASSERT_EQ(g.graph.Add(sink, L"Picky"), S_OK);
  ASSERT_EQ(g.graph.Connect(g.demux.Get(), L"4", sink, L"In"), S_OK);
  CMPEG2Demultiplexer* demux = Impl(g.demux.Get());
  EXPECT_EQ(g.demux->Pause(), E_FAIL);
  FILTER_STATE state = State_Running;
  EXPECT_EQ(g.demux->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(static_cast<CMPEG2DemuxOutputPin*>(demux->GetPin(n))->HasQueue()) << n;
  // The filter is whole: without the failing pin it pauses and streams.
  extra.Reset();
  ASSERT_EQ(control->DeleteOutputPin(const_cast<LPWSTR>(L"4")), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  EXPECT_TRUE(g.sinks[1]->WaitForSamples(1, 5000));
  g.graph.Stop();
  g.Release();
  sink->Release();
}

// The graph's clock may be the demultiplexer's own: a reference on it would be a reference on
// the filter, which would then never be freed.
TEST_F(DemuxGraphTest, TheFilterHoldsItsOwnClockWithoutAReference) {
  ComPtr<IBaseFilter> filter = NewDemux();
  ASSERT_EQ(Impl(filter.Get())->SetStreamType(1), S_OK);
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(clock.GetAddressOf())), S_OK);
  auto references = [&] {
    filter->AddRef();
    return filter->Release();
  };
  const ULONG before = references();
  ASSERT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
  EXPECT_EQ(references(), before);
  ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
  EXPECT_EQ(references(), before);
}

}  // namespace
