/*
 * Tests a renderer filter in real filter graphs: what it does with samples while paused, running,
 * stopped, flushed or given another clock, and how it passes seeking on to the source. A push
 * source supplies patterned samples with known times, and a recording renderer notes what it
 * rendered and when. Threads are held at known points by events and a clock double, so that the
 * races come out the same way in each run. The pass-through object for positions is also tested
 * alone, over a plain sink's pin.
 */
#include "tests/dshow/graph_fixture.h"

#include <process.h>

#include "dshow/mem_allocator.h"
#include "dshow/pos_pass_thru.h"
#include "tests/doubles/finished_or_end.h"
#include "tests/doubles/recording_renderer.h"

namespace {

const CMediaType kTransport = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);
// REFERENCE_TIME counts units of 100 ns, so 10000 of them make a millisecond.
constexpr REFERENCE_TIME kMs = 10000;

// A few samples of 100 bytes, from an allocator of our own.
struct Allocator {
  Allocator() {
    HRESULT hr = S_OK;
    (new CMemAllocator(L"CMemAllocator", nullptr, &hr))
        ->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));
    ALLOCATOR_PROPERTIES want{2, 100, 1, 0}, actual{};
    alloc->SetProperties(&want, &actual);
    alloc->Commit();
  }
  ~Allocator() {
    alloc->Decommit();
    alloc->Release();
  }
  // Hands out a full 100-byte sample that the caller must release. With flags 0 it waits when both
  // buffers are out.
  IMediaSample* Sample() {
    IMediaSample* sample = nullptr;
    alloc->GetBuffer(&sample, nullptr, nullptr, 0);
    sample->SetActualDataLength(100);
    return sample;
  }
  IMemAllocator* alloc = nullptr;
};

class RendererTest : public GraphFixture {
 protected:
  CRecordingRenderer* AddRenderer() {
    auto flag = MakeLifetimeFlag();
    CRecordingRenderer* renderer = CRecordingRenderer::Create(flag);
    Hold(renderer->Filter(), flag);
    EXPECT_EQ(graph.Add(renderer->Filter(), L"Renderer"), S_OK);
    return renderer;
  }
  // Each sample carries 100 bytes and lasts 20 ms, so Source(10) is 1000 bytes over 200 ms. The
  // pattern lets a test tell from the bytes which part of the data a sample came from.
  PushSourceConfig Source(long samples) {
    PushSourceConfig sc;
    sc.type = kTransport;
    sc.sampleSize = 100;
    sc.data = Pattern(static_cast<size_t>(samples) * 100);
    sc.sampleDuration = 20 * kMs;
    return sc;
  }
};

TEST_F(RendererTest, PausedItHoldsTheFirstSampleAndRendersOnTheClockOnceRunning) {
  PushSourceConfig sc = Source(10);
  sc.startDelayMs = 300;  // the pause stays incomplete until the first sample comes
  CPushSource* source = AddSource(sc);
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);

  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  FILTER_STATE state;
  // A timeout of 0 only polls: the state is already Paused, but the change is not complete before
  // a sample has arrived.
  EXPECT_EQ(renderer->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  OAFilterState graphState;
  EXPECT_EQ(graph.GetState(0, &graphState), VFW_S_STATE_INTERMEDIATE);
  // Waits up to 5 seconds for the delayed first sample, which completes the pause.
  EXPECT_EQ(renderer->GetState(5000, &state), S_OK);
  EXPECT_EQ(renderer->FirstSamples(), 1);
  Sleep(200);
  EXPECT_EQ(renderer->RenderedCount(), 0u) << "nothing renders while paused";
  // The source cannot send its second sample until the Receive of the first returns, so the count
  // stays at 1.
  EXPECT_EQ(source->OutputPin()->Delivered(), 1) << "the streaming thread waits in Receive";

  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  std::vector<CRecordingRenderer::Rendered> rendered = renderer->RenderedSamples();
  ASSERT_EQ(rendered.size(), 10u);
  for (size_t i = 0; i < rendered.size(); ++i) {
    // Sample 3, for instance, starts at 60 ms and holds bytes 300 to 399.
    EXPECT_EQ(rendered[i].start, static_cast<REFERENCE_TIME>(i) * 20 * kMs);
    // Scheduled against the graph clock: never early (a little slack for the clock's grain).
    EXPECT_GE(rendered[i].renderedAt, rendered[i].start - 2 * kMs) << i;
    EXPECT_EQ(rendered[i].bytes, std::vector<BYTE>(sc.data.begin() + i * 100, sc.data.begin() + (i + 1) * 100));
  }
  EXPECT_FALSE(graph.WaitForEvent(EC_COMPLETE, 200)) << "EC_COMPLETE once per run";
}

// A paused renderer keeps the source's thread inside Receive. Stop has to free that thread before
// it can finish, or the graph would hang; three rounds show that the renderer can be paused again
// afterwards.
TEST_F(RendererTest, StopReleasesAStreamingThreadHeldWhilePaused) {
  CPushSource* source = AddSource(Source(10));
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    FILTER_STATE state;
    ASSERT_EQ(renderer->GetState(5000, &state), S_OK);
    DWORD start = GetTickCount();
    EXPECT_EQ(graph.Stop(), S_OK);
    // A generous limit that only tells a prompt stop from one that waited for something to time
    // out.
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(renderer->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_FALSE(renderer->HaveCurrentSample());
  }
  // The held samples were dropped, not rendered on the way out.
  EXPECT_EQ(renderer->RenderedCount(), 0u);
}

TEST_F(RendererTest, SeekingGoesThroughTheRendererToTheSource) {
  PushSourceConfig sc = Source(50);
  sc.seekable = true;
  CPushSource* source = AddSource(sc);
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);

  // The graph manager asks the renderer, whose pass-through asks the source's pin.
  LONGLONG duration = 0;
  ASSERT_EQ(graph.Seeking()->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 50 * 20 * kMs);
  IMediaPosition* position = nullptr;
  ASSERT_EQ(renderer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
  REFTIME seconds = 0;
  EXPECT_EQ(position->get_Duration(&seconds), S_OK);
  // 50 samples of 20 ms make 1000 ms. IMediaPosition answers in seconds, IMediaSeeking in units of
  // 100 ns.
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  position->Release();

  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  FILTER_STATE state;
  ASSERT_EQ(renderer->GetState(5000, &state), S_OK);
  LONGLONG target = 30 * 20 * kMs;
  // The target is 600 ms, the start of sample 30, so playback begins at byte 3000 and 20 of the 50
  // samples remain.
  ASSERT_TRUE(SUCCEEDED(
      graph.Seeking()->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
  // At least one, since the graph manager may set the position more than once for a single seek.
  EXPECT_GE(source->OutputPin()->Seeking()->StartChanges(), 1);
  ASSERT_EQ(renderer->GetState(5000, &state), S_OK);  // paused again on the new first sample
  // Drops what was noted before the seek, so that only samples of the new segment are compared.
  renderer->Clear();
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  std::vector<CRecordingRenderer::Rendered> rendered = renderer->RenderedSamples();
  ASSERT_EQ(rendered.size(), 20u);
  EXPECT_EQ(rendered[0].start, 0);  // stream time restarts with the new segment
  EXPECT_EQ(rendered[0].bytes, std::vector<BYTE>(sc.data.begin() + 3000, sc.data.begin() + 3100));
  LONGLONG current = 0;
  ASSERT_EQ(graph.Seeking()->GetCurrentPosition(&current), S_OK);
  EXPECT_EQ(current, duration);  // at the end, the position is the stop position
}

// Counts the position queries that reach the source's pin while samples flow. The renderer must
// work from what it already knows, because each query would go upstream from the streaming path.
TEST_F(RendererTest, StreamingAsksUpstreamNothingAboutPositions) {
  PushSourceConfig sc = Source(20);
  sc.sampleDuration = 5 * kMs;
  sc.seekable = true;
  CPushSource* source = AddSource(sc);
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);
  // Seek first, so that the segment does not start at 0.
  LONGLONG target = 8 * 5 * kMs;
  // 40 ms is the start of sample 8, which leaves 12 of the 20 samples to render.
  ASSERT_TRUE(SUCCEEDED(
      graph.Seeking()->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(renderer->WaitForRendered(1));
  // Taken after the first rendered sample, so queries made while seeking and starting do not
  // count.
  LONG before = source->OutputPin()->Seeking()->PositionQueries();
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  EXPECT_EQ(renderer->RenderedCount(), 12u);
  // Must come before the explicit query below, which does go upstream.
  EXPECT_EQ(source->OutputPin()->Seeking()->PositionQueries(), before) << "asked upstream while streaming";
  // Asked now, it answers: at the end, the stop position.
  LONGLONG current = 0;
  ASSERT_EQ(renderer->PositionPassThru()->GetCurrentPosition(&current), S_OK);
  EXPECT_EQ(current, 20 * 5 * kMs);
  EXPECT_GT(source->OutputPin()->Seeking()->PositionQueries(), before);
}

TEST_F(RendererTest, RenderedPositionsAreTheSegmentStartPlusTheStreamTime) {
  // The sink and source are here only to give the pass-through a connected pin with seeking
  // upstream; the graph never runs.
  CRecordingSink* sink = AddSink({}, nullptr);
  PushSourceConfig sc = Source(5);
  sc.seekable = true;
  CPushSource* source = AddSource(sc, nullptr);
  ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  HRESULT hr = S_OK;
  // Lives on the stack with no outer object, so no reference may outlast the test.
  CRendererPosPassThru passThru(L"pass-through", nullptr, &hr, sink->InputPin());
  ASSERT_EQ(hr, S_OK);
  Allocator pool;
  IMediaSample* sample = pool.Sample();
  REFERENCE_TIME start = 100, stop = 300;
  sample->SetTime(&start, &stop);
  // The sample's stream time starts at 100. In a segment from 5000 that gives 5000 + 100 = 5100,
  // and at double rate 5000 + 100 * 2 = 5200. Media times on the sample are taken as they are,
  // whatever the segment and rate.
  struct Case {
    const char* name;
    bool mediaTimes;
    REFERENCE_TIME segment;
    double rate;
    LONGLONG expected;
  } cases[] = {
      {"stream time in a segment", false, 5000, 1.0, 5100},
      {"stream time at twice the rate", false, 5000, 2.0, 5200},
      {"media times win", true, 5000, 2.0, 777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONGLONG mediaStart = 777, mediaStop = 888;
    // Null pointers clear the media times, so each case sets its own state on the shared sample.
    sample->SetMediaTime(c.mediaTimes ? &mediaStart : nullptr, c.mediaTimes ? &mediaStop : nullptr);
    ASSERT_EQ(passThru.RegisterMediaTime(sample, c.segment, c.rate), S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(passThru.GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, c.expected);
  }
  sample->Release();
}

// One call on an input pin, made on a thread of its own. hr stays E_PENDING until the call
// returns.
struct PinCall {
  IPin* pin;
  IMemInputPin* input;
  IMediaSample* sample;
  HRESULT hr = E_PENDING;
  HANDLE thread = nullptr;
  static unsigned __stdcall Receive(void* self) {
    auto* call = static_cast<PinCall*>(self);
    call->hr = call->input->Receive(call->sample);
    return 0;
  }
  static unsigned __stdcall EndFlush(void* self) {
    auto* call = static_cast<PinCall*>(self);
    call->hr = call->pin->EndFlush();
    return 0;
  }
  void Start(unsigned(__stdcall* body)(void*)) {
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, this, 0, nullptr));
  }
  bool Finished(DWORD ms) { return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }
  // Closes the handle without waiting. The thread writes to this struct, so it must have finished
  // before the struct goes away.
  ~PinCall() {
    if (thread) CloseHandle(thread);
  }
};

TEST_F(RendererTest, EndFlushWaitsForAReceiveFromBeforeTheFlushWhoseSampleIsNeverRendered) {
  CPushSource* source = AddSource(Source(3));
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);
  // Plays to the end first, so that the source sends nothing more while the graph is still running
  // and the pin still accepts a Receive made by hand.
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  ASSERT_EQ(renderer->RenderedCount(), 3u);

  // A Receive past its state and flush checks (held in its type check) when the flush comes.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Opens the gate even when an assertion leaves the test early, so that no thread stays held in
  // the type check.
  OpenAtExit gateAtExit(gate, true);
  renderer->SetTypeCheckGate(gate);
  Allocator pool;
  IMediaSample* late = pool.Sample();
  // A sample that carries a media type makes the pin check it, and that check is where the gate
  // holds the Receive.
  late->SetMediaType(&const_cast<CMediaType&>(kTransport));
  PinCall receive{renderer->InputPin(), renderer->InputPin(), late};
  receive.Start(PinCall::Receive);
  ASSERT_TRUE(WaitUntil([&] { return renderer->TypeChecksWaiting() == 1; }));
  ASSERT_EQ(renderer->InputPin()->BeginFlush(), S_OK);
  PinCall endFlush{renderer->InputPin(), renderer->InputPin(), nullptr};
  endFlush.Start(PinCall::EndFlush);
  // The Receive is still held, so EndFlush must still be waiting after 200 ms.
  EXPECT_FALSE(endFlush.Finished(200)) << "EndFlush did not wait for the Receive from before the flush";
  SetEvent(gate);
  // Both threads use objects on this stack frame, so the test must not return while either is
  // running.
  FinishedOrEndTheProgram(receive.thread, 5000, "a Receive from before the flush");
  FinishedOrEndTheProgram(endFlush.thread, 5000, "an EndFlush waiting for that Receive");
  // The Receive resumes after the flush began and drops its sample, which S_FALSE reports without
  // it being an error.
  EXPECT_EQ(receive.hr, S_FALSE);
  EXPECT_EQ(endFlush.hr, S_OK);
  // Leaves time for a wrongly kept sample to be rendered before the count is checked.
  Sleep(50);
  EXPECT_EQ(renderer->RenderedCount(), 3u) << "a sample from before the flush was rendered";
  renderer->SetTypeCheckGate(nullptr);
  late->Release();
}

// A clock that keeps the wake-ups asked of it and sets one on request. Each clock counts its own
// cookies from 1, so two clocks hand out the same numbers.
class CClockDouble final : public IReferenceClock {
 public:
  // Hands out a counted reference for the two interfaces it knows and clears the output for any
  // other.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IReferenceClock) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IReferenceClock*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
  // The creator owns the first reference, as m_cRef starts at 1; the last Release deletes the
  // clock.
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&m_cRef);
    if (!left) delete this;
    return ULONG(left);
  }
  // Time stands still at 0, so nothing comes due by itself and only Fire wakes a waiter.
  STDMETHODIMP GetTime(REFERENCE_TIME* time) override {
    *time = 0;
    return S_OK;
  }
  // The cookie is the length of the list after the push, so cookie 1 is the event at index 0.
  // Entries are never removed, which keeps old cookies pointing at the right event.
  STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT event, DWORD_PTR* cookie) override {
    CAutoLock lock(&m_Lock);
    m_Events.push_back(reinterpret_cast<HANDLE>(event));
    *cookie = m_Events.size();
    return S_OK;
  }
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  // Only notes the cookie. Advised therefore counts the requests ever made, not those still
  // pending.
  STDMETHODIMP Unadvise(DWORD_PTR cookie) override {
    CAutoLock lock(&m_Lock);
    m_Unadvised.push_back(cookie);
    return S_OK;
  }
  size_t Advised() {
    CAutoLock lock(&m_Lock);
    return m_Events.size();
  }
  std::vector<DWORD_PTR> Unadvised() {
    CAutoLock lock(&m_Lock);
    return m_Unadvised;
  }
  // The cookie must be one that AdviseTime handed out. The lock guards the list, as the renderer
  // may be adding to it from another thread.
  void Fire(DWORD_PTR cookie) {
    CAutoLock lock(&m_Lock);
    SetEvent(m_Events[cookie - 1]);
  }

 private:
  volatile LONG m_cRef = 1;
  CCritSec m_Lock;
  std::vector<HANDLE> m_Events;
  std::vector<DWORD_PTR> m_Unadvised;
};

// The graph hands the renderer another clock while a sample waits for its time on the first.
TEST_F(RendererTest, ANewClockTakesOverTheWaitingSample) {
  CPushSource* source = AddSource(Source(3));
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  FILTER_STATE state;
  ASSERT_EQ(renderer->GetState(5000, &state), S_OK);
  auto* first = new CClockDouble;
  auto* second = new CClockDouble;
  // Clock and run are set on the renderer directly, without the graph manager, so the clock double
  // is the only one in play.
  ASSERT_EQ(renderer->SetSyncSource(first), S_OK);
  ASSERT_EQ(renderer->Run(0), S_OK);
  // Proof that a sample is now waiting on the first clock, which is the moment the test wants to
  // swap clocks.
  ASSERT_TRUE(WaitUntil([&] { return first->Advised() == 1; }));

  ASSERT_EQ(renderer->SetSyncSource(second), S_OK);
  EXPECT_EQ(first->Unadvised(), std::vector<DWORD_PTR>{1}) << "the wake-up stays asked of the old clock";
  // The new clock must be asked for the same sample without any new call from upstream.
  ASSERT_TRUE(WaitUntil([&] { return second->Advised() == 1; })) << "the sample waits for a clock that is gone";
  EXPECT_EQ(renderer->RenderedCount(), 0u);
  // Wakes the first sample on the second clock. Once it is rendered, the next sample asks that
  // clock again and gets cookie 2.
  second->Fire(1);
  ASSERT_TRUE(renderer->WaitForRendered(1));
  ASSERT_TRUE(WaitUntil([&] { return second->Advised() == 2; }));
  EXPECT_EQ(graph.Stop(), S_OK);
  // Stop cancels only the wait still pending. Cookie 1 had already fired, so it is not in the
  // list.
  EXPECT_EQ(second->Unadvised(), std::vector<DWORD_PTR>{2});
  // As both clocks number from 1, a mixed-up cancel would look valid; keeping the lists apart is
  // what shows it.
  EXPECT_EQ(first->Unadvised(), std::vector<DWORD_PTR>{1}) << "a wake-up cancelled on the wrong clock";
  first->Release();
  second->Release();
}

TEST_F(RendererTest, PassThroughForwardsOrSaysWhyNot) {
  PushSourceConfig plain = Source(5);
  PushSourceConfig seekable = Source(5);
  seekable.seekable = true;
  struct Case {
    const char* name;
    const PushSourceConfig* source;  // null: the pin stays unconnected
    BOOL renderer;
    HRESULT expected;
  } cases[] = {
      {"seekable upstream", &seekable, FALSE, S_OK},
      {"seekable upstream, renderer kind", &seekable, TRUE, S_OK},
      {"upstream without seeking", &plain, FALSE, E_NOTIMPL},
      {"unconnected", nullptr, FALSE, VFW_E_NOT_CONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case adds a sink of its own, so no connection is carried over from the case before.
    CRecordingSink* sink = AddSink({}, nullptr);
    if (c.source) {
      CPushSource* source = AddSource(*c.source, nullptr);
      ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
    }
    IUnknown* inner = nullptr;
    ASSERT_EQ(CreatePosPassThru(nullptr, c.renderer, sink->InputPin(), &inner), S_OK);
    IMediaSeeking* seeking = nullptr;
    // The interface is there whether or not anything is connected; a missing upstream shows only
    // when a call has to be forwarded.
    ASSERT_EQ(inner->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), c.expected);
    if (c.expected == S_OK) {
      // Five samples of 20 ms, 100 ms in all.
      EXPECT_EQ(duration, 5 * 20 * kMs);
    }
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // Starts at 1 so that the call has a variable to write to; only its result is checked.
    UINT count = 1;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    dispatch->Release();
    seeking->Release();
    inner->Release();
  }
}

}  // namespace
