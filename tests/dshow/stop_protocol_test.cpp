// The layer's state changes: a Pause that fails half way is undone, and Stop deactivates the
// pins in an order that lets a filter with a queued output pin stop while samples are still
// on their way through it.
#include <process.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dshow/queued_output_pin.h"
#include "tests/doubles/finished_or_end.h"
#include "tests/dshow/graph_fixture.h"

namespace {

const CMediaType kTransport = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);

// --- Pause rollback

// A pin that counts its activations and can refuse one.
class CCountingPin : public CBasePin {
 public:
  CCountingPin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name, PIN_DIRECTION dir)
      : CBasePin(L"Counting pin", filter, lock, nullptr, name, dir) {}
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  // Counts the attempt before returning the result, so a refused activation is counted too.
  HRESULT Active() override {
    ++actives;
    return activeResult;
  }
  HRESULT Inactive() override {
    ++inactives;
    return S_OK;
  }
  HRESULT activeResult = S_OK;
  int actives = 0, inactives = 0;
};

class CPinRow : public CBaseFilter {
 public:
  CPinRow() : CBaseFilter(L"Pin row", nullptr, &m_Lock, GUID_NULL) {
    // The order in this vector is the order GetPin reports, which makes A, B, C the activation
    // order that the rollback test relies on.
    for (LPCWSTR name : {L"A", L"B", L"C"}) pins.push_back(new CCountingPin(this, &m_Lock, name, PINDIR_OUTPUT));
  }
  ~CPinRow() override {
    // The row owns its pins. They are deleted in the destructor body, while m_Lock, whose address
    // they were given, still exists.
    for (CCountingPin* pin : pins) delete pin;
  }
  int GetPinCount() override { return int(pins.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins[size_t(n)] : nullptr; }
  CCritSec m_Lock;
  std::vector<CCountingPin*> pins;
};

TEST(PauseRollback, APinThatFailsToActivateUndoesThePinsBeforeIt) {
  // Six combinations: each of the three pins fails once through Pause and once through Run, which
  // has to pass through the paused state first. The pins are not connected to anything, so the
  // expected counts also require unconnected pins to be activated.
  for (int failing = 0; failing < 3; ++failing) {
    for (bool throughRun : {false, true}) {
      SCOPED_TRACE(testing::Message() << "pin " << failing << (throughRun ? " through Run" : " through Pause"));
      CPinRow row;
      row.pins[size_t(failing)]->activeResult = VFW_E_NO_ALLOCATOR;
      EXPECT_EQ(throughRun ? row.Run(0) : row.Pause(), VFW_E_NO_ALLOCATOR);
      EXPECT_EQ(row.State(), State_Stopped);
      for (int i = 0; i < 3; ++i) {
        // Every pin that was asked to activate, the failed one too, was deactivated once.
        EXPECT_EQ(row.pins[size_t(i)]->actives, i <= failing ? 1 : 0) << i;
        EXPECT_EQ(row.pins[size_t(i)]->inactives, i <= failing ? 1 : 0) << i;
      }
      // The next attempt starts from a clean stop.
      row.pins[size_t(failing)]->activeResult = S_OK;
      EXPECT_EQ(row.Pause(), S_OK);
      EXPECT_EQ(row.Stop(), S_OK);
      // The balance must hold after the retry as well: with pin 1 failing first, A and B end at 2
      // and 2, C at 1 and 1.
      for (CCountingPin* pin : row.pins) EXPECT_EQ(pin->actives, pin->inactives);
    }
  }
}

// A source whose first pin streams from its worker and whose second pin cannot activate.
class CHalfSource;

class CStreamingPin : public CSourceStream {
 public:
  CStreamingPin(CSource* filter, HRESULT* phr) : CSourceStream(L"Streaming pin", phr, filter, L"Out") {}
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
  // Grows with each FillBuffer call, so a value that stands still shows that the worker has ended.
  volatile LONG filled = 0;

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override {
    InterlockedIncrement(&filled);
    sample->SetActualDataLength(188);
    Sleep(1);
    return S_OK;
  }
};

class CRefusingPin : public CSourceStream {
 public:
  CRefusingPin(CSource* filter, HRESULT* phr) : CSourceStream(L"Refusing pin", phr, filter, L"Broken") {}
  // Overriding Active keeps the base from starting a worker for this pin. The error code is the
  // one the test expects back from the filter's Pause.
  HRESULT Active() override { return E_OUTOFMEMORY; }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_FAIL; }

 protected:
  HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
};

class CHalfSource : public CSource {
 public:
  CHalfSource(LifetimeFlagPtr flag) : CSource(L"Half source", nullptr, GUID_NULL), m_Flag(std::move(flag)) {
    HRESULT hr = S_OK;
    // The streaming pin must come first: its worker is then already running when the second pin
    // refuses, and there is something to undo. In the opposite order the failure would come before
    // any worker started.
    streaming = new CStreamingPin(this, &hr);
    // The pointer is not kept because the pin attaches itself to the filter it is given.
    new CRefusingPin(this, &hr);
  }
  ~CHalfSource() override { m_Flag->destroyed = true; }
  CStreamingPin* streaming;
  LifetimeFlagPtr m_Flag;
};

using PauseRollbackGraph = GraphFixture;

TEST_F(PauseRollbackGraph, AFailedPauseLeavesNoWorkerStreaming) {
  auto flag = MakeLifetimeFlag();
  auto* source = new CHalfSource(flag);
  Hold(static_cast<IBaseFilter*>(source), flag);
  ASSERT_EQ(graph.Add(source, L"Source"), S_OK);
  CRecordingSink* sink = AddSink();
  ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  // The sink is paused before the source, so it can take samples as soon as the source's worker
  // starts.
  ASSERT_EQ(sink->Pause(), S_OK);
  // Called on the filter rather than the graph, so the result and the state checked next are the
  // filter's own.
  EXPECT_EQ(source->Pause(), E_OUTOFMEMORY);
  EXPECT_EQ(source->State(), State_Stopped);
  EXPECT_FALSE(source->streaming->ThreadExists()) << "the first pin's worker still runs";
  LONG filled = source->streaming->filled;
  // A surviving worker sleeps about 1 ms per sample and would move the counter many times in 50
  // ms.
  Sleep(50);
  EXPECT_EQ(source->streaming->filled, filled);
  EXPECT_EQ(sink->Stop(), S_OK);
  // The teardown (and the source's destruction) must not wait for a worker.
}

// --- Stop while samples are on their way

class CPassThrough;

class CPassInput : public CBaseInputPin {
 public:
  // Defined further down, together with Receive, because Receive calls into CPassThrough, which is
  // only declared at this point.
  CPassInput(CBaseFilter* filter, CPassThrough* pass, CCritSec* lock);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* sample) override;

 private:
  CPassThrough* m_pPass;
};

class CPassOutput : public CQueuedOutputPin {
 public:
  CPassOutput(CBaseFilter* filter, CCritSec* lock) : CQueuedOutputPin(L"Pass output", filter, lock, nullptr, L"Out") {}
  bool alwaysQueued = false;  // a thread of its own whatever downstream says
  // Without alwaysQueued the default settings go back untouched and the queue decides for itself
  // whether it needs a thread. Forcing one takes both fields: automatic choice off and queueing
  // on.
  QueueSettings GetQueueSettings() override {
    QueueSettings settings;
    if (alwaysQueued) {
      settings.autoMode = FALSE;
      settings.queued = TRUE;
    }
    return settings;
  }
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    // Only position 0 has a type. A negative position is a caller's error, while a larger one is
    // the normal end of the enumeration.
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = kTransport;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // The buffer-wait test depends on the count of two: the third copy finds none free. At 2048
    // bytes a buffer easily holds a 188-byte sample.
    request->cBuffers = 2;
    request->cbBuffer = 2048;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
};

// Hands every input sample to its queued output, or a copy in one of its own output buffers;
// a gate can hold a Receive between its checks and its delivery.
class CPassThrough : public CBaseFilter {
 public:
  CPassThrough(bool copy, LifetimeFlagPtr flag)
      : CBaseFilter(L"Pass-through", nullptr, &m_Lock, GUID_NULL),
        m_In(this, this, &m_Lock),
        m_Out(this, &m_Lock),
        m_bCopy(copy),
        m_Flag(std::move(flag)) {
    m_hGate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }
  ~CPassThrough() override {
    CloseHandle(m_hGate);
    m_Flag->destroyed = true;
  }
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(&m_In) : n == 1 ? &m_Out : nullptr; }

  // Runs on the thread that called Receive, with the input pin's receive lock held. The count is
  // raised before the gate and not lowered again, so it tells how many samples have got past the
  // checks so far.
  HRESULT Pass(IMediaSample* sample) {
    InterlockedIncrement(&pastChecks);
    WaitForSingleObject(m_hGate, INFINITE);
    // Without copying, the input sample itself goes downstream and no buffer of the output pin is
    // needed.
    if (!m_bCopy) return m_Out.Deliver(sample);
    IMediaSample* copy = nullptr;
    // A request that was waiting fails when Stop withdraws the buffers. The sample is dropped and
    // S_OK returned, so upstream does not take the stop for a streaming error.
    if (FAILED(m_Out.GetDeliveryBuffer(&copy, nullptr, nullptr, 0))) {
      InterlockedIncrement(&bufferFailures);
      return S_OK;
    }
    BYTE *from = nullptr, *to = nullptr;
    sample->GetPointer(&from);
    copy->GetPointer(&to);
    // The smaller of the data length and the buffer size keeps the copy within the output buffer;
    // 188 bytes into 2048 copies 188.
    long length = std::min(sample->GetActualDataLength(), copy->GetSize());
    std::memcpy(to, from, size_t(length));
    copy->SetActualDataLength(length);
    HRESULT hr = m_Out.Deliver(copy);
    // Gives up the reference from GetDeliveryBuffer. A sink that holds the sample keeps its own,
    // and the buffer becomes free only when that one goes too.
    copy->Release();
    return hr;
  }
  void CloseGate() { ResetEvent(m_hGate); }
  void OpenGate() { SetEvent(m_hGate); }
  CPassOutput* Output() { return &m_Out; }

  volatile LONG pastChecks = 0;
  volatile LONG bufferFailures = 0;

 private:
  CCritSec m_Lock;
  CPassInput m_In;
  CPassOutput m_Out;
  bool m_bCopy;
  HANDLE m_hGate;
  LifetimeFlagPtr m_Flag;
};

CPassInput::CPassInput(CBaseFilter* filter, CPassThrough* pass, CCritSec* lock)
    : CBaseInputPin(L"Pass input", filter, lock, nullptr, L"In"), m_pPass(pass) {}

STDMETHODIMP CPassInput::Receive(IMediaSample* sample) {
  // Held until Pass returns, including the wait at the gate. Whoever needs to know that no sample
  // is in progress can wait for this lock.
  CAutoLock lock(ReceiveLock());
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Compared with S_OK rather than tested with FAILED, because S_FALSE is a success code that
  // still means the sample is not to be passed on.
  if (hr != S_OK) return hr;
  return m_pPass->Pass(sample);
}

struct StopCall {
  IBaseFilter* filter;
  HRESULT hr = E_PENDING;
  HANDLE thread = nullptr;
  // The thread starts inside the constructor and may use the object at once. That works because
  // filter and hr are initialised before the body runs.
  explicit StopCall(IBaseFilter* f) : filter(f) {
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Run, this, 0, nullptr));
  }
  // Closes the handle without waiting for the thread, so a test must see the thread finish before
  // this object goes out of scope.
  ~StopCall() { CloseHandle(thread); }
  bool Finished(DWORD ms) { return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }
  static unsigned __stdcall Run(void* self) {
    auto* call = static_cast<StopCall*>(self);
    call->hr = call->filter->Stop();
    return 0;
  }
};

class StopProtocol : public GraphFixture {
 protected:
  // Source -> pass-through -> sink, running.
  void Build(bool copy, const RecordingSinkConfig& sinkConfig, bool alwaysQueued = false) {
    PushSourceConfig sc;
    sc.type = kTransport;
    // Twenty packets of 188 bytes, 3760 in all. Looping keeps the source from running dry while a
    // test waits for a particular moment.
    sc.data = Pattern(188 * 20);
    sc.sampleSize = 188;
    sc.loop = true;
    source = AddSource(sc);
    auto flag = MakeLifetimeFlag();
    pass = new CPassThrough(copy, flag);
    // Set before the pins are connected, so the choice is in place whenever the output pin asks
    // for its queue settings.
    pass->Output()->alwaysQueued = alwaysQueued;
    Hold(static_cast<IBaseFilter*>(pass), flag);
    ASSERT_EQ(graph.Add(pass, L"Pass"), S_OK);
    sink = AddSink(sinkConfig);
    ASSERT_EQ(graph.Connect(source, L"Out", pass, L"In"), S_OK);
    ASSERT_EQ(graph.Connect(pass, L"Out", sink, L"In"), S_OK);
  }
  // A test that failed with the gate closed leaves a Receive held there, and the stop waiting for it.
  void TearDown() override {
    // The gate must open before the base teardown, which would otherwise wait for the held
    // Receive. pass is still null if Build failed before creating it.
    if (pass) pass->OpenGate();
    GraphFixture::TearDown();
  }
  CPassThrough* pass = nullptr;
  CRecordingSink* sink = nullptr;
  CPushSource* source = nullptr;
};

// The sink's Receive cannot block: by default the queue delivers on the caller's thread (the
// source's worker); a pin that asks for a thread of its own gets one.
class QueueSettingsTest : public StopProtocol, public ::testing::WithParamInterface<bool> {};

TEST_P(QueueSettingsTest, TheDerivedPinChoosesTheQueue) {
  const bool alwaysQueued = GetParam();
  ASSERT_NO_FATAL_FAILURE(Build(false, {}, alwaysQueued));
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(sink->WaitForSamples(3, 5000));
  const DWORD worker = source->OutputPin()->WorkerThreadId();
  // One comparison covers both parameters: with alwaysQueued no sample may arrive on the source's
  // worker thread, and without it every sample must.
  for (const SinkEvent& e : sink->Samples()) EXPECT_EQ(e.threadId != worker, alwaysQueued);
  EXPECT_EQ(graph.Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(StopProtocol, QueueSettingsTest, ::testing::Bool());

TEST_F(StopProtocol, StopWaitsForADeliveryInsideTheQueueBeforeDeletingIt) {
  RecordingSinkConfig kc;
  kc.blockReceive = true;  // the delivery stays inside the queue, on the upstream thread
  ASSERT_NO_FATAL_FAILURE(Build(false, kc));
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  // One blocked Receive in the sink means that the delivery has entered the queue and cannot leave
  // yet, the moment at which Stop has to wait.
  ASSERT_TRUE(WaitUntil([&] { return sink->BlockedReceives() == 1; }));
  EXPECT_TRUE(pass->Output()->HasQueue());
  // Stops the pass-through alone. The source keeps running and the sink stays blocked, so only
  // this filter's own order of steps is tested.
  StopCall stop(pass);
  EXPECT_FALSE(stop.Finished(200)) << "the queue went while a delivery was inside it";
  sink->ReleaseReceive();
  FinishedOrEndTheProgram(stop.thread, 5000, "Stop with a delivery inside the queue");
  EXPECT_EQ(stop.hr, S_OK);
  EXPECT_FALSE(pass->Output()->HasQueue());
  EXPECT_EQ(graph.Stop(), S_OK);
}

TEST_F(StopProtocol, StopWakesAReceiveWaitingForAnOutputBuffer) {
  RecordingSinkConfig kc;
  kc.holdSamples = true;  // both output buffers stay downstream
  ASSERT_NO_FATAL_FAILURE(Build(true, kc));
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  // Two copies fill both output buffers and stay held. The third sample raises pastChecks to 3 and
  // then waits for a buffer, holding the receive lock.
  ASSERT_TRUE(WaitUntil([&] { return sink->HeldSamples() == 2 && pass->pastChecks == 3; }));
  StopCall stop(pass);
  // The Receive cannot end by itself because the sink gives nothing back. Stop has to withdraw the
  // buffers before it waits for the receive lock, or it would wait forever.
  FinishedOrEndTheProgram(stop.thread, 5000, "Stop hung on a Receive waiting for a buffer");
  EXPECT_EQ(stop.hr, S_OK);
  // Exactly the one waiting request fails; a higher count would mean that further samples were let
  // in during the stop.
  EXPECT_EQ(pass->bufferFailures, 1);
  EXPECT_EQ(graph.Stop(), S_OK);
  // Released only after the stop, so a returning buffer cannot be what woke the Receive.
  sink->ReleaseHeldSamples();
}

TEST_F(StopProtocol, StopWaitsForAReceivePastItsChecksAndDropsItsLateDelivery) {
  ASSERT_NO_FATAL_FAILURE(Build(false, {}));
  // Closed before the graph runs, so the very first sample is caught and the sink's count must
  // still be 0 at the end.
  pass->CloseGate();
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(WaitUntil([&] { return pass->pastChecks == 1; }));
  StopCall stop(pass);
  EXPECT_FALSE(stop.Finished(200)) << "Stop returned while a Receive was still working";
  // The queue is already gone while the Receive still stands at the gate, so its later Deliver
  // finds no queue and the sample is dropped.
  EXPECT_FALSE(pass->Output()->HasQueue());
  pass->OpenGate();
  FinishedOrEndTheProgram(stop.thread, 5000, "Stop with a Receive past its checks");
  EXPECT_EQ(stop.hr, S_OK);
  EXPECT_EQ(sink->SampleCount(), 0u) << "a sample went downstream after the stop";
  EXPECT_EQ(graph.Stop(), S_OK);
}

}  // namespace
