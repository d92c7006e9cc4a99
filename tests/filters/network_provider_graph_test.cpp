// The network provider with the BDA tuner double as the platform finds it: registered in the
// test prefix for this run, listed by the system device enumerator under the BDA network tuner
// category and created from its moniker. It stands in for a tuner card and its driver, which
// Wine does not have.
#include "filters/network_provider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/modulation.h"
#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_registration.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/provider_test_graph.h"

namespace {

using Bytes = std::vector<BYTE>;

// The tuner double as a device: its moniker's filter (one reference) and friendly name.
IBaseFilter* CreateTunerDevice(std::wstring* friendlyName) {
  ICreateDevEnum* devices = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devices))))
    return nullptr;
  IBaseFilter* tuner = nullptr;
  IEnumMoniker* monikers = nullptr;
  if (devices->CreateClassEnumerator(KSCATEGORY_BDA_NETWORK_TUNER, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (!tuner && monikers->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
            std::wstring(name.bstrVal) == kTunerDoubleName) {
          *friendlyName = name.bstrVal;
          moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&tuner));
        }
        VariantClear(&name);
        bag->Release();
      }
      moniker->Release();
    }
    monikers->Release();
  }
  devices->Release();
  return tuner;
}

Bytes Concatenate(const std::vector<SinkEvent>& events, size_t from, size_t to) {
  Bytes bytes;
  for (size_t i = from; i < to; ++i)
    if (events[i].kind == SinkEvent::Sample) bytes.insert(bytes.end(), events[i].bytes.begin(), events[i].bytes.end());
  return bytes;
}

LONG SignalQuality(IBaseFilter* tuner) {
  IBDA_SignalStatistics* statistics = nullptr;
  if (FAILED(GetBdaControlNode(tuner, KSNODE_BDA_RF_TUNER, IID_IBDA_SignalStatistics,
                               reinterpret_cast<void**>(&statistics))))
    return -1;
  LONG quality = -1;
  statistics->get_SignalQuality(&quality);
  statistics->Release();
  return quality;
}

class ProviderGraph : public WithTunerDouble<ProviderTestGraph> {
 protected:
  void TearDown() override {
    if (sink) sink->NonDelegatingRelease();
    TearDownChecking({receiver, tuner});
  }

  // The registered tuner, created with these settings in the environment it reads them from.
  void AddTunerDevice(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> settings) {
    ASSERT_TRUE(TunerDoubleRegistered());
    for (const auto& s : settings) SetEnvironmentVariableW(s.first, s.second);
    std::wstring name;
    tuner = CreateTunerDevice(&name);
    for (const auto& s : settings) SetEnvironmentVariableW(s.first, nullptr);
    ASSERT_NE(tuner, nullptr) << "the device enumerator lists the registered tuner double";
    ASSERT_HRESULT_SUCCEEDED(graph.Add(tuner, name.c_str()));
    ASSERT_HRESULT_SUCCEEDED(graph.Connect(provider, L"Antenna Out", tuner, L"Antenna In"));
  }

  void AddSink(IBaseFilter* upstream, LPCWSTR pin) {
    sink = CRecordingSink::Create();
    sink->NonDelegatingAddRef();
    ASSERT_HRESULT_SUCCEEDED(graph.Add(sink, L"TS Sink"));
    ASSERT_HRESULT_SUCCEEDED(graph.Connect(upstream, pin, sink, L"In"));
  }

  IBaseFilter* tuner = nullptr;
  IBaseFilter* receiver = nullptr;
  CRecordingSink* sink = nullptr;
};

TEST_F(ProviderGraph, RegisteredTunerStreamsTheFileOfTheTunedChannel) {
  Bytes first, second;
  ASSERT_TRUE(CPushSource::LoadFile(L"testsrc.ts", &first));
  ASSERT_TRUE(CPushSource::LoadFile(L"av.ts", &second));
  // 2 Mbit/s, one pass per tune: channel 7 of "Antenna US" has testsrc.ts, 9 has av.ts, 8 nothing.
  AddTunerDevice({{L"QUILLON_TUNER_CHANNELS", L"0:7=testsrc.ts; 0:9=av.ts"},
                  {L"QUILLON_TUNER_BITRATE", L"2000000"},
                  {L"QUILLON_TUNER_LOOP", L"0"}});
  AddSink(tuner, L"MPEG-2 Transport");

  ASSERT_EQ(np->SelectChannel(7, 0, kModulation8Vsb), S_OK);
  const DWORD started = GetTickCount();
  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  ASSERT_TRUE(sink->WaitForEndOfStream(5000));
  // 39,104 bytes at 2 Mbit/s take 156 ms.
  EXPECT_GE(GetTickCount() - started, 120u) << "the tuner keeps to its bitrate";
  std::vector<SinkEvent> events = sink->Events();
  EXPECT_EQ(Concatenate(events, 0, events.size()), first);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.front().discontinuity);
  EXPECT_FALSE(events.front().hasTime) << "a tuner's samples carry no times";
  EXPECT_EQ(SignalQuality(tuner), 100);

  // Tuned while running: the other channel's file follows.
  const size_t before = events.size();
  ASSERT_EQ(np->SelectChannel(9, 0, kModulation8Vsb), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return sink->CountOf(SinkEvent::EndOfStream) == 2; }, 5000));
  events = sink->Events();
  EXPECT_EQ(Concatenate(events, before, events.size()), second);

  // A channel without signal streams nothing and reports no quality.
  ASSERT_EQ(np->SelectChannel(8, 0, kModulation8Vsb), S_OK);
  ITunerDouble* control = nullptr;
  ASSERT_HRESULT_SUCCEEDED(tuner->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&control)));
  BOOL locked = TRUE;
  LONGLONG delivered = 0;
  control->GetStreamState(&locked, &delivered);
  control->Release();
  EXPECT_FALSE(locked);
  EXPECT_EQ(delivered, LONGLONG(first.size() + second.size()));
  EXPECT_EQ(SignalQuality(tuner), 0);

  const std::vector<std::string> log = TunerDoubleLog(tuner);
  std::vector<std::string> stream;
  for (const std::string& line : log)
    if (line.rfind("Stream.", 0) == 0) stream.push_back(line);
  EXPECT_EQ(stream,
            (std::vector<std::string>{"Stream.Lock 175250000 Hz testsrc.ts", "Stream.End",
                                      "Stream.Lock 187250000 Hz av.ts", "Stream.End", "Stream.NoSignal 181250000 Hz"}));
}

TEST_F(ProviderGraph, CurrentChannelIsNeverTornByATune) {
  AddTunerDevice({});
  ASSERT_EQ(np->SelectChannel(7, 0, kModulation8Vsb), S_OK);
  ASSERT_HRESULT_SUCCEEDED(graph.Run());

  // Two channels that differ in every field, and the "tune in progress" form of each.
  auto allowed = [](LONG map, LONG physical, LONG modulation) {
    if (map == 0 && modulation == 1) return physical == 7 || physical == 0;
    if (map == 4 && modulation == 32) return physical == 30 || physical == 0;
    return false;
  };
  std::atomic<bool> done{false};
  std::atomic<long> reads{0}, torn{0};
  std::thread reader([&] {
    // The section buffer's streaming thread asks for every section.
    while (!done) {
      LONG map = -9, physical = -9, modulation = -9;
      np->GetCurrentChannel(&map, &physical, &modulation);
      if (!allowed(map, physical, modulation)) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 3000; ++i) {
    if (i % 2)
      np->SelectChannel(7, 0, kModulation8Vsb);
    else
      np->SelectChannel(30, 4, kModulationCofdmQpsk);
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 1000);
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(ProviderGraph, UnregisteringTheTunerLeavesAReceiverComponentsReferences) {
  AddTunerDevice({});
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_QuillonReceiverDouble, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            reinterpret_cast<void**>(&receiver)));
  ASSERT_HRESULT_SUCCEEDED(graph.Add(receiver, kReceiverDoubleName));
  ASSERT_HRESULT_SUCCEEDED(graph.Connect(tuner, L"MPEG-2 Transport", receiver, L"Transport In"));
  AddSink(receiver, L"Transport Out");
  // The receiver registers as well; it answers IBDA_Topology, but it is not on "Antenna Out".
  EXPECT_EQ(TunerDoubleLog(receiver),
            std::vector<std::string>{"NetworkProvider.RegisterDeviceFilter 0x00000000 context 3"});

  // The stream passes the receiver on its way.
  ITunerDouble* control = nullptr;
  ASSERT_HRESULT_SUCCEEDED(tuner->QueryInterface(IID_ITunerDouble, reinterpret_cast<void**>(&control)));
  control->SetConfig(L"File", L"testsrc.ts");
  control->Release();
  ASSERT_EQ(np->SelectChannel(7, 0, kModulation8Vsb), S_OK);
  ASSERT_HRESULT_SUCCEEDED(graph.Run());
  EXPECT_TRUE(sink->WaitForSamples(3));
  ASSERT_HRESULT_SUCCEEDED(graph.Stop());
  LONG mask = 0;
  ASSERT_EQ(np->GetModulationCaps(&mask), S_OK);
  EXPECT_EQ(mask, 0x1FF) << "the caps are the tuner's";

  // Take the tuner off "Antenna Out": it unregisters; the receiver keeps every reference.
  const LONG receiverRefs = RefCount(receiver);
  IPin* antenna = nullptr;
  IPin* antennaOut = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CTestGraph::FindPin(tuner, L"Antenna In", &antenna));
  ASSERT_HRESULT_SUCCEEDED(CTestGraph::FindPin(provider, L"Antenna Out", &antennaOut));
  ASSERT_HRESULT_SUCCEEDED(graph.Graph()->Disconnect(antenna));
  ASSERT_HRESULT_SUCCEEDED(graph.Graph()->Disconnect(antennaOut));
  antenna->Release();
  antennaOut->Release();
  EXPECT_EQ(RefCount(receiver), receiverRefs);
  EXPECT_EQ(np->GetModulationCaps(&mask), E_FAIL) << "no tuner is left, the receiver is none";
  const std::vector<std::string> log = TunerDoubleLog(tuner);
  EXPECT_EQ(log.back(), "NetworkProvider.UnRegisterDeviceFilter 0x00000000 context 1");
}

}  // namespace
