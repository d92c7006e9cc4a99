// The push source's worker against its filter's state changes.
#include <process.h>

#include "tests/doubles/finished_or_end.h"
#include "tests/dshow/graph_fixture.h"

namespace {

const CMediaType kTransport = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);

// A pin whose FillBuffer takes the filter lock (once held at a gate when armed), and that
// counts its requests for a buffer.
class CLockingPin : public CSourceStream {
 public:
  CLockingPin(CSource* filter, HRESULT* phr) : CSourceStream(L"Locking pin", phr, filter, L"Out") {
    // Manual reset and initially signalled: the worker runs straight through until a test resets
    // the event, and a single SetEvent lets it through for good.
    gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }
  ~CLockingPin() override { CloseHandle(gate); }
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = kTransport;
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = 188;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
  HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override {
    // Counted before the base call, so requests that fail are included; the back-off test depends
    // on that.
    InterlockedIncrement(&bufferRequests);
    return CSourceStream::GetDeliveryBuffer(sample, start, end, flags);
  }

  HANDLE gate;
  volatile LONG atGate = 0;
  volatile LONG bufferRequests = 0;

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override {
    // atGate is 1 while the worker is inside the wait. A test that has closed the gate can poll
    // for 1 and know that the filter lock has not been requested yet.
    InterlockedIncrement(&atGate);
    WaitForSingleObject(gate, INFINITE);
    InterlockedDecrement(&atGate);
    // If Stop held this lock while waiting for the worker to end, the worker would block here and
    // neither could go on.
    CAutoLock lock(m_pFilter->pStateLock());  // e.g. to read where the stream is
    sample->SetActualDataLength(188);
    Sleep(1);
    return S_OK;
  }
};

class CLockingSource : public CSource {
 public:
  explicit CLockingSource(LifetimeFlagPtr flag) : CSource(L"Locking source", nullptr, GUID_NULL), m_Flag(flag) {
    HRESULT hr = S_OK;
    pin = new CLockingPin(this, &hr);
  }
  // The flag is shared with the fixture, which can therefore see the destruction after the object
  // itself is gone.
  ~CLockingSource() override { m_Flag->destroyed = true; }
  CLockingPin* pin;
  LifetimeFlagPtr m_Flag;
};

class SourceStreamTest : public GraphFixture {
 protected:
  // ASSERT macros only leave the function they stand in, so callers wrap Build in
  // ASSERT_NO_FATAL_FAILURE to stop there as well.
  void Build() {
    auto flag = MakeLifetimeFlag();
    source = new CLockingSource(flag);
    Hold(static_cast<IBaseFilter*>(source), flag);
    ASSERT_EQ(graph.Add(source, L"Source"), S_OK);
    sink = AddSink();
    ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  }
  CLockingSource* source = nullptr;
  CRecordingSink* sink = nullptr;
};

struct StopCall {
  IBaseFilter* filter;
  // Stays E_PENDING until the thread stores the real result; read it only after the thread has
  // finished. The object lives on the test's stack, so the thread must not outlast the test.
  HRESULT hr = E_PENDING;
  static unsigned __stdcall Run(void* self) {
    auto* call = static_cast<StopCall*>(self);
    call->hr = call->filter->Stop();
    return 0;
  }
};

TEST_F(SourceStreamTest, StopDoesNotHoldTheFilterLockWhileItWaitsForTheWorker) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(sink->WaitForSamples(3));
  ResetEvent(source->pin->gate);
  // A failed assertion below returns early. With the gate still closed the worker would sit in its
  // infinite wait, and a stop during teardown would wait for it.
  OpenAtExit reopen(source->pin->gate);
  ASSERT_TRUE(WaitUntil([&] { return source->pin->atGate == 1; }));
  StopCall call{source};
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, StopCall::Run, &call, 0, nullptr));
  Sleep(100);  // the stop is under way when the worker goes for the filter lock
  SetEvent(source->pin->gate);
  FinishedOrEndTheProgram(t, 5000, "Stop and the worker deadlocked");
  CloseHandle(t);
  EXPECT_EQ(call.hr, S_OK);
  EXPECT_FALSE(source->pin->ThreadExists());
  // The source is already stopped by now; stopping the whole graph must still succeed.
  EXPECT_EQ(graph.Stop(), S_OK);
}

TEST_F(SourceStreamTest, AWorkerWithoutBuffersBacksOffAndGoesOnWhenTheyReturn) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(sink->WaitForSamples(3));
  IMemAllocator* allocator = source->pin->Allocator();
  // Decommitting makes buffer requests fail although the filter is still running, which the worker
  // must not mistake for the end of streaming.
  ASSERT_EQ(allocator->Decommit(), S_OK);  // no stop is coming: the worker keeps asking
  Sleep(50);
  LONG before = source->pin->bufferRequests;
  Sleep(300);
  // Fewer than 20 requests in 300 ms means at least about 15 ms between attempts on average. A
  // loop without a pause would exceed that at once.
  EXPECT_LT(source->pin->bufferRequests - before, 20) << "the worker spins while no buffer can be had";
  // Taken before Commit, so the three further samples can only come from the recovered worker.
  size_t samples = sink->SampleCount();
  ASSERT_EQ(allocator->Commit(), S_OK);
  EXPECT_TRUE(sink->WaitForSamples(samples + 3, 2000));
  EXPECT_EQ(graph.Stop(), S_OK);
}

}  // namespace
