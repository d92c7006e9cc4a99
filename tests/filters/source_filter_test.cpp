// The source filter base in a Wine graph: one worker for the filter, commands, pins by number.
#include "filters/source_filter.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <string>

#include "filters/source_pin.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"

namespace {

// {5B1A3C70-9E42-4D8B-A1F6-0C7E2D9B4A11}
const CLSID CLSID_CountingSource = {0x5b1a3c70, 0x9e42, 0x4d8b, {0xa1, 0xf6, 0x0c, 0x7e, 0x2d, 0x9b, 0x4a, 0x11}};

class CCountingPin : public CSourcePin {
 public:
  using CSourcePin::CSourcePin;
  // This override hides the base class's overload that takes a position, which PinsByNumber calls,
  // so the using declaration below brings it back.
  HRESULT GetMediaType(CMediaType* pmt) override {
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&MEDIASUBTYPE_NULL);
    return S_OK;
  }
  using CSourcePin::GetMediaType;
  // FillBuffer writes one byte per sample, so 16 bytes are ample.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 4;
    request->cbBuffer = 16;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
};

// Three pins; the default step fills the first with `count` one-byte samples, then ends.
class CCountingSource : public CSourceFilter {
 public:
  explicit CCountingSource(int count) : CSourceFilter(L"counting source", nullptr, CLSID_CountingSource, &hr) {
    // The pointers are not kept because a pin enters itself in the filter it is given. Creation
    // order sets the numbers: A is pin 1, B pin 2 and C pin 3.
    for (const wchar_t* name : {L"A", L"B", L"C"}) new CCountingPin(this, &hr, name);
    m_Count = count;
  }
  HRESULT hr = S_OK;
  // Both counters are raised on the worker thread and read by the test, hence the interlocked
  // increments.
  volatile LONG filled = 0;
  volatile LONG started = 0;

 protected:
  HRESULT OnThreadStartPlay() override {
    InterlockedIncrement(&started);
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE ends the stream, and the sample in hand is not sent. A count of 0 ends it at the
    // first call.
    if (filled >= m_Count) return S_FALSE;
    BYTE* data;
    sample->GetPointer(&data);
    // The increment returns the new value, so the first sample holds 1 and the fifth holds 5.
    data[0] = BYTE(InterlockedIncrement(&filled));
    sample->SetActualDataLength(1);
    return S_OK;
  }

 private:
  int m_Count;
};

struct SourceGraph {
  // Members are destroyed in reverse order, so COM stays up until the graph is gone.
  ComScope com;
  CTestGraph graph;
  CCountingSource* source;
  CRecordingSink* sink;
  // The checks are EXPECT because the ASSERT macros return from the function, which a constructor
  // does not allow.
  explicit SourceGraph(int count) {
    EXPECT_EQ(graph.Init(), S_OK);
    source = new CCountingSource(count);
    source->AddRef();
    EXPECT_EQ(source->hr, S_OK);
    sink = CRecordingSink::Create();
    sink->AddRef();
    EXPECT_EQ(graph.Add(source, L"source"), S_OK);
    EXPECT_EQ(graph.Add(sink, L"sink"), S_OK);
    EXPECT_EQ(graph.Connect(source, L"1", sink, L"In"), S_OK);  // pins are found by number
  }
  ~SourceGraph() {
    // The worker goes first, so that it is not delivering while the graph is taken apart. Without
    // a thread the call does nothing and answers S_OK.
    source->StopWorker();
    graph.Teardown();
    sink->Release();
    source->Release();
  }
};

TEST(SourceFilter, TheWorkerFillsTheFirstPinUntilTheEnd) {
  SourceGraph g(5);
  EXPECT_EQ(g.source->StopWorker(), S_OK) << "no thread yet";
  ASSERT_EQ(g.graph.Pause(), S_OK);  // commits the allocators
  ASSERT_EQ(g.source->StartWorker(), S_OK);
  EXPECT_EQ(g.source->StartWorker(), S_FALSE) << "one worker";
  ASSERT_TRUE(g.sink->WaitForEndOfStream());
  std::vector<SinkEvent> samples = g.sink->Samples();
  ASSERT_EQ(samples.size(), 5u);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].bytes, std::vector<BYTE>{BYTE(i + 1)});
  // The second StartWorker must not have started the step again.
  EXPECT_EQ(g.source->started, 1);
  EXPECT_EQ(g.source->StopWorker(), S_OK);
  EXPECT_FALSE(g.source->ThreadExists());
}

TEST(SourceFilter, RunBeforeAnyPauseStartsTheStep) {
  SourceGraph g(3);
  ASSERT_EQ(g.graph.Pause(), S_OK);
  // Creating the thread by hand instead of through StartWorker lets the test send the commands one
  // at a time. Run follows init directly, with no successful pause between them.
  ASSERT_TRUE(g.source->Create());
  EXPECT_EQ(g.source->CallCommand(CCountingSource::CMD_PAUSE), E_UNEXPECTED) << "init comes first";
  ASSERT_EQ(g.source->CallCommand(CCountingSource::CMD_INIT), S_OK);
  ASSERT_EQ(g.source->CallCommand(CCountingSource::CMD_RUN), S_OK);
  ASSERT_TRUE(g.sink->WaitForEndOfStream());
  EXPECT_EQ(g.sink->SampleCount(), 3u);
  // An unknown command is answered, which also shows that the worker still takes commands after
  // the end of the stream.
  EXPECT_EQ(g.source->CallCommand(CSourceFilter::Command(9)), E_NOTIMPL);
  EXPECT_EQ(g.source->StopWorker(), S_OK);
}

TEST(SourceFilter, PinsByNumber) {
  SourceGraph g(0);
  IPin* pin = nullptr;
  ASSERT_EQ(g.source->FindPin(L"1", &pin), S_OK);
  EXPECT_EQ(pin, static_cast<IPin*>(g.source->PinAt(0)));
  pin->Release();
  // Numbers run from 1 to 3 and the whole string must be a number, so "1x" fails too. The pointer
  // still holds the released pin from the first lookup, so the null check proves that a failed
  // search clears it.
  for (const wchar_t* id : {L"0", L"4", L"x", L"", L"1x", L"-1"}) {
    EXPECT_EQ(g.source->FindPin(id, &pin), VFW_E_NOT_FOUND) << std::wstring(id).size();
    EXPECT_EQ(pin, nullptr);
  }
  EXPECT_EQ(g.source->FindPin(L"1", nullptr), E_POINTER);
  LPWSTR id = nullptr;
  // PinAt counts from 0 and the ids from 1, so the pin at 2 is "3". The caller frees the string.
  ASSERT_EQ(g.source->PinAt(2)->QueryId(&id), S_OK);
  EXPECT_STREQ(id, L"3");
  CoTaskMemFree(id);
  EXPECT_EQ(g.source->GetPinCount(), 3);
  EXPECT_EQ(g.source->GetPin(3), nullptr);
  EXPECT_EQ(g.source->GetPin(-1), nullptr);

  // A pin takes only its own type.
  CSourcePin* first = g.source->PinAt(0);
  CMediaType own, other(&MEDIATYPE_Video);
  ASSERT_EQ(first->GetMediaType(0, &own), S_OK);
  EXPECT_EQ(first->CheckMediaType(&own), S_OK);
  EXPECT_EQ(first->CheckMediaType(&other), E_FAIL);
  EXPECT_EQ(first->GetMediaType(-1, &own), E_INVALIDARG);
  // Position 0 is the only type. This is a success code, so a loop over types must compare with
  // S_OK and not use SUCCEEDED.
  EXPECT_EQ(first->GetMediaType(1, &own), VFW_S_NO_MORE_ITEMS);
}

}  // namespace
