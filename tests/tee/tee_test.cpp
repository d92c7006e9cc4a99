// The tee in a Wine filter graph: push source -> tee -> recording sinks.
#include "filters/tee.h"

#include <gtest/gtest.h>
#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "dshow/rendered_input_pin.h"
#include "tests/doubles/wait_until.h"

namespace {

// Tests use this one type both as what the source offers and as what a sink is told to refuse, so
// the two name the same major type and subtype.
CMediaType StreamType() {
  CMediaType type(&MEDIATYPE_Stream);
  type.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
  return type;
}

// A graph holding a source, a tee and some recording sinks, all added but none connected, so each
// test picks its own connection order. The raw pointers are backed by one reference each, taken in
// the constructor and dropped in the destructor. Since com is the first member, it is built before
// the graph and destroyed after it.
struct TeeGraph {
  ComScope com;
  CTestGraph graph;
  CTee* tee = nullptr;
  IBaseFilter* teeFilter = nullptr;
  CPushSource* source = nullptr;
  std::vector<CRecordingSink*> sinks;

  // Failures here use EXPECT because the fatal ASSERT macros return from the function, which a
  // constructor does not allow. The default of 20 samples makes 3760 bytes of data, cut into
  // pieces of 188.
  explicit TeeGraph(int sinkCount, long samples = 20) {
    EXPECT_EQ(graph.Init(), S_OK);
    HRESULT hr = E_FAIL;
    tee = static_cast<CTee*>(CTee::CreateInstance(nullptr, &hr));
    EXPECT_EQ(hr, S_OK);
    teeFilter = tee;
    // A new base-class COM object starts with a count of zero, so this takes the first reference,
    // which the destructor gives back.
    teeFilter->AddRef();
    EXPECT_EQ(graph.Add(teeFilter, L"Video Tee"), S_OK);

    PushSourceConfig config;
    config.type = StreamType();
    for (long i = 0; i < samples * 188; ++i) config.data.push_back(BYTE(i * 7));
    config.sampleSize = 188;
    source = CPushSource::Create(config);
    source->AddRef();
    EXPECT_EQ(graph.Add(source, L"Source"), S_OK);
    for (int i = 0; i < sinkCount; ++i) {
      CRecordingSink* sink = CRecordingSink::Create();
      sink->AddRef();
      sinks.push_back(sink);
      EXPECT_EQ(graph.Add(sink, (L"Sink" + std::to_wstring(i)).c_str()), S_OK);
    }
  }
  // The graph is torn down while the fixture's references still hold every filter, and only then
  // are they dropped.
  ~TeeGraph() {
    graph.Teardown();
    for (CRecordingSink* sink : sinks) sink->Release();
    source->Release();
    teeFilter->Release();
  }
  HRESULT ConnectInput() { return graph.Connect(source, L"Out", teeFilter, L"Input"); }
  // The output number is the one-based suffix of the pin name, while sink is a zero-based index
  // into sinks.
  HRESULT ConnectOutput(int number, int sink) {
    return graph.Connect(teeFilter, (L"Output" + std::to_wstring(number)).c_str(), sinks[size_t(sink)], L"In");
  }
};

TEST(Tee, OutputPinsGrowKeepingOneSpare) {
  TeeGraph g(2);
  EXPECT_EQ(CTestGraph::PinNames(g.teeFilter), (std::vector<std::wstring>{L"Input", L"Output1"}));
  EXPECT_EQ(g.tee->GetPin(-1), nullptr);
  EXPECT_EQ(g.tee->GetPin(2), nullptr);

  // An output cannot connect before the input.
  EXPECT_TRUE(FAILED(g.ConnectOutput(1, 0)));
  EXPECT_EQ(CTestGraph::PinNames(g.teeFilter), (std::vector<std::wstring>{L"Input", L"Output1"}));

  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(1, 0), S_OK);
  EXPECT_EQ(CTestGraph::PinNames(g.teeFilter), (std::vector<std::wstring>{L"Input", L"Output1", L"Output2"}));
  ASSERT_EQ(g.ConnectOutput(2, 1), S_OK);
  EXPECT_EQ(CTestGraph::PinNames(g.teeFilter),
            (std::vector<std::wstring>{L"Input", L"Output1", L"Output2", L"Output3"}));
  EXPECT_EQ(g.tee->GetPin(4), nullptr);

  // Disconnecting output 1 leaves two spares: the first of them whose last outside reference
  // goes is deleted; numbers are never reused.
  IPin* out1 = nullptr;
  ASSERT_EQ(g.teeFilter->FindPin(L"Output1", &out1), S_OK);
  // The graph's Disconnect acts on the one pin it is given, so each end of the connection needs
  // its own call.
  EXPECT_EQ(g.graph.Graph()->Disconnect(out1), S_OK);
  EXPECT_EQ(g.graph.Graph()->Disconnect(g.sinks[0]->InputPin()), S_OK);
  out1->Release();
  std::vector<std::wstring> names = CTestGraph::PinNames(g.teeFilter);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(g.tee->UnconnectedOutputCount(), 1);
  // Either unconnected pin may be the survivor. If Output1 went, names are Input, Output2, Output3
  // and the spare is names[2]; if Output3 went, names[1] is Output1 and is the spare. Connecting
  // it must add Output4 in both cases.
  std::wstring spare = names[1] == L"Output2" ? names[2] : names[1];
  ASSERT_EQ(g.graph.Connect(g.teeFilter, spare.c_str(), g.sinks[0], L"In"), S_OK);
  names = CTestGraph::PinNames(g.teeFilter);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[3], L"Output4");
}

TEST(Tee, StopsAddingPinsAtTheLimit) {
  ComScope com;
  HRESULT hr = E_FAIL;
  CTee* tee = static_cast<CTee*>(CTee::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  IBaseFilter* filter = tee;
  filter->AddRef();
  // The loop must ask for more pins than the limit allows, or the cap would go untested. The extra
  // 1 in the expected count is the input pin.
  for (int i = 0; i < 1200; ++i) tee->AddOutputPin();
  EXPECT_EQ(tee->GetPinCount(), CTee::kMaxOutputPins + 1);
  EXPECT_EQ(filter->Release(), 0u);
}

// Every sink gets every sample from the upstream allocator itself: the tee copies nothing.
TEST(Tee, FansOutTheUpstreamSamples) {
  TeeGraph g(2, 30);
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(1, 0), S_OK);
  ASSERT_EQ(g.ConnectOutput(2, 1), S_OK);
  IMemAllocator* upstream = g.source->OutputPin()->Allocator();
  ASSERT_NE(upstream, nullptr);
  EXPECT_EQ(g.sinks[0]->NotifiedAllocator(), upstream);
  EXPECT_EQ(g.sinks[1]->NotifiedAllocator(), upstream);
  // The sinks share one buffer, so a sink writing in place would change what the other one reads.
  EXPECT_TRUE(g.sinks[0]->NotifiedReadOnly());

  ASSERT_EQ(g.graph.Run(), S_OK);
  ASSERT_TRUE(g.sinks[0]->WaitForEndOfStream());
  ASSERT_TRUE(g.sinks[1]->WaitForEndOfStream());
  std::vector<SinkEvent> a = g.sinks[0]->Samples(), b = g.sinks[1]->Samples();
  ASSERT_EQ(a.size(), 30u);
  ASSERT_EQ(b.size(), 30u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].bytes, b[i].bytes);
    EXPECT_EQ(a[i].start, b[i].start);
    // Data byte n is n * 7, so sample i starts with i * 1316 modulo 256, which is 36 for sample 1.
    // The value repeats only after 64 samples, so a lost or swapped one among these 30 shows.
    EXPECT_EQ(a[i].bytes[0], BYTE(i * 188 * 7));
  }
}

// A renderer that notes which sample objects reach it.
class CPointerSink : public CBaseFilter {
 public:
  class Pin : public CRenderedInputPin {
   public:
    Pin(CPointerSink* sink, HRESULT* phr)
        : CRenderedInputPin(L"Pointer pin", sink, &sink->m_Lock, phr, L"In"), m_pSink(sink) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      // The base class decides first whether the sample is accepted; any result but S_OK, such as
      // S_FALSE, is handed back and the sample is not recorded.
      HRESULT hr = CRenderedInputPin::Receive(sample);
      if (hr != S_OK) return hr;
      CAutoLock lock(&m_pSink->m_Data);
      m_pSink->samples.push_back(sample);  // compared only, never used
      return S_OK;
    }
    CPointerSink* m_pSink;
  };
  CPointerSink(HRESULT* phr) : CBaseFilter(L"Pointer sink", nullptr, &m_Lock, GUID_NULL, phr), m_Pin(this, phr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
  // Returns a copy made under the lock, so a test can poll while the streaming thread is still
  // appending.
  std::vector<IMediaSample*> Samples() {
    CAutoLock lock(&m_Data);
    return samples;
  }
  // m_Lock is the filter lock handed to both base classes; m_Data guards only the list, so
  // recording a sample does not have to wait for the filter lock.
  CCritSec m_Lock, m_Data;
  Pin m_Pin;
  std::vector<IMediaSample*> samples;
};

// The very sample object upstream filled reaches every output, in order.
TEST(Tee, TheSameSampleReachesEverySink) {
  TeeGraph g(0, 12);
  HRESULT hr = S_OK;
  CPointerSink* a = new CPointerSink(&hr);
  CPointerSink* b = new CPointerSink(&hr);
  a->AddRef();
  b->AddRef();
  ASSERT_EQ(g.graph.Add(a, L"A"), S_OK);
  ASSERT_EQ(g.graph.Add(b, L"B"), S_OK);
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.graph.Connect(g.teeFilter, L"Output1", a, L"In"), S_OK);
  ASSERT_EQ(g.graph.Connect(g.teeFilter, L"Output2", b, L"In"), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  // This sink offers no wait for the end of the stream, so the test polls until both lists are
  // full.
  ASSERT_TRUE(WaitUntil([&] { return a->Samples().size() == 12 && b->Samples().size() == 12; }));
  // An allocator may hand out the same object again, so addresses can repeat within a list; what
  // counts is that both lists agree position by position.
  EXPECT_EQ(a->Samples(), b->Samples());
  // The fixture's destructor calls Teardown again, so it has to tolerate a second call. It runs
  // here first because a and b are released before the fixture goes.
  g.graph.Teardown();
  a->Release();
  b->Release();
}

TEST(Tee, RunningWithoutInputEndsEveryOutputStream) {
  TeeGraph g(1);
  // Connect output 1 through a temporary input so the output can connect, then take the input
  // away again.
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(1, 0), S_OK);
  IPin* in = nullptr;
  ASSERT_EQ(g.teeFilter->FindPin(L"Input", &in), S_OK);
  EXPECT_EQ(g.graph.Graph()->Disconnect(in), S_OK);
  EXPECT_EQ(g.graph.Graph()->Disconnect(g.source->OutputPin()), S_OK);
  in->Release();
  // Pausing is enough: the sink must see the end of the stream without the graph ever running.
  ASSERT_EQ(g.graph.Pause(), S_OK);
  EXPECT_TRUE(g.sinks[0]->WaitForEndOfStream(2000));
}

TEST(Tee, OnlyTheFirstOutputSeeks) {
  TeeGraph g(2);
  ASSERT_EQ(g.ConnectInput(), S_OK);
  IPin *out1 = nullptr, *out2 = nullptr;
  ASSERT_EQ(g.teeFilter->FindPin(L"Output1", &out1), S_OK);
  ASSERT_EQ(g.ConnectOutput(1, 0), S_OK);
  // Output2 appears only once Output1 is connected, so this lookup cannot move above the
  // connection.
  ASSERT_EQ(g.teeFilter->FindPin(L"Output2", &out2), S_OK);
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(out1->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
  IMediaPosition* position = nullptr;
  EXPECT_EQ(out1->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
  if (position) position->Release();
  // The pass-through is part of the pin: it answers for the pin's identity.
  IPin* back = nullptr;
  ASSERT_EQ(seeking->QueryInterface(IID_IPin, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, out1);
  back->Release();
  seeking->Release();

  IMediaSeeking* other = nullptr;
  EXPECT_EQ(out2->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  out1->Release();
  out2->Release();
}

// A pin reference taken from outside keeps the tee alive; counting is safe across threads.
TEST(Tee, OutputPinReferences) {
  ComScope com;
  // The object count covers the whole process, so the test compares against this starting value
  // instead of zero.
  LONG before = CBaseObject::ObjectsActive();
  HRESULT hr = E_FAIL;
  IBaseFilter* filter = static_cast<CTee*>(CTee::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  filter->AddRef();
  IPin* pin = nullptr;
  ASSERT_EQ(filter->FindPin(L"Output1", &pin), S_OK);

  std::vector<std::thread> threads;
  // Every AddRef is paired with a Release, so 80000 pairs must leave the count unchanged. A lost
  // update would show in the Release results below.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([pin] {
      for (int i = 0; i < 20000; ++i) {
        pin->AddRef();
        pin->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(filter->Release(), 1u);  // the pin's reference holds the tee
  PIN_INFO info;
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"Output1");
  ASSERT_NE(info.pFilter, nullptr);
  // QueryPinInfo adds a reference to the filter it returns; keeping it would stop the last pin
  // release from destroying the tee.
  info.pFilter->Release();
  EXPECT_GT(CBaseObject::ObjectsActive(), before);
  pin->Release();  // the tee goes with it
  EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

TEST(Tee, RefusesATypeAConnectedOutputRefuses) {
  TeeGraph g(1);
  ASSERT_EQ(g.ConnectInput(), S_OK);
  ASSERT_EQ(g.ConnectOutput(1, 0), S_OK);
  CMediaType type = StreamType();
  EXPECT_EQ(g.tee->InputPin()->CheckMediaType(&type), S_OK);
  // The sink's settings change after the connection is made, so the input pin has to ask the
  // connected sink again. The first check shows that the same type passed before.
  g.sinks[0]->Config().refuse.push_back(StreamType());
  EXPECT_EQ(g.tee->InputPin()->CheckMediaType(&type), VFW_E_TYPE_NOT_ACCEPTED);
}

}  // namespace
