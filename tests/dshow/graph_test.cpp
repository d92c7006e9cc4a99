/*
 * Connects a push source to a recording sink in a real filter graph and checks type negotiation,
 * allocator choice, delivery, flushing, stopping and reconnecting. The connection tests are tables
 * in which each case adds a new pair of filters and inspects both pins. The delivery tests start
 * the graph, wait for the sink or for EC_COMPLETE, and then judge the outcome, mostly from what
 * the sink recorded.
 */
#include "tests/dshow/graph_fixture.h"

#include "tests/doubles/finished_or_end.h"

#include <process.h>

namespace {

const CMediaType kTransport = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);
const CMediaType kProgram = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM);
const CMediaType kAudio = MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);

RecordingSinkConfig Refusing(const CMediaType& type) {
  RecordingSinkConfig config;
  config.refuse = {type};
  return config;
}

RecordingSinkConfig AcceptingOnly(const CMediaType& type) {
  RecordingSinkConfig config;
  config.acceptOnly = {type};
  return config;
}

using ConnectionTest = GraphFixture;

// The source offers kTransport and also accepts kProgram. A sink preferring kProgram therefore
// wins over the source's own type, while one preferring kAudio, which neither side accepts, falls
// back to kTransport.
TEST_F(ConnectionTest, TriesTheReceiversTypesFirstThenOurOwn) {
  struct Case {
    const char* name;
    std::vector<CMediaType> sinkPrefers;
    CMediaType expected;
  } cases[] = {
      {"receiver's type taken", {kProgram}, kProgram},
      {"receiver's type refused, ours taken", {kAudio}, kTransport},
      {"receiver offers none", {}, kTransport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushSourceConfig sc;
    sc.type = kTransport;
    sc.alsoAccept = {kProgram};
    // All cases share one graph, so the filters are added without a name; a repeated "Source"
    // would clash with the one from the case before.
    CPushSource* source = AddSource(sc, nullptr);
    RecordingSinkConfig kc;
    kc.preferred = c.sinkPrefers;
    kc.acceptOnly = {kTransport, kProgram};
    CRecordingSink* sink = AddSink(kc, nullptr);
    ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
    EXPECT_TRUE(ConnectionType(source->OutputPin()) == c.expected);
    EXPECT_TRUE(ConnectionType(sink->InputPin()) == c.expected);
    IPin* peer = nullptr;
    ASSERT_EQ(sink->InputPin()->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer, static_cast<IPin*>(source->OutputPin()));
    peer->Release();
  }
}

// With a null proposed type the pins negotiate; otherwise only that type is tried. In the third
// case the sink turns it down, in the fourth the source does.
TEST_F(ConnectionTest, RefusedTypesLeaveBothPinsUnconnected) {
  struct Case {
    const char* name;
    RecordingSinkConfig sink;
    const CMediaType* proposed;
  } cases[] = {
      {"refused by VFW_E_TYPE_NOT_ACCEPTED", Refusing(kTransport), nullptr},
      {"refused by S_FALSE", AcceptingOnly(kAudio), nullptr},
      {"proposed type refused", Refusing(kTransport), &kTransport},
      {"proposed type the source does not have", RecordingSinkConfig{}, &kAudio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushSourceConfig sc;
    sc.type = kTransport;
    CPushSource* source = AddSource(sc, nullptr);
    CRecordingSink* sink = AddSink(c.sink, nullptr);
    EXPECT_TRUE(FAILED(graph.Connect(source, L"Out", sink, L"In", c.proposed)));
    EXPECT_FALSE(source->OutputPin()->IsConnected());
    EXPECT_FALSE(sink->InputPin()->IsConnected());
    EXPECT_EQ(source->OutputPin()->Allocator(), nullptr);
    // QueryAccept has to answer S_FALSE for both kinds of refusal, also where the pin's own check
    // returns an error code. The last case must be left out, because its sink has nothing against
    // kTransport.
    if (!c.proposed) {
      EXPECT_EQ(sink->InputPin()->QueryAccept(&sc.type), S_FALSE);
    }
  }
}

// The source needs 4 buffers of 1316 bytes, and the larger wish wins for count and size
// separately: a sink asking for 2 of 100 still gets 4 of at least 1316, and one asking for 9 of
// 5000 gets 9 of at least 5000.
TEST_F(ConnectionTest, AllocatorComesFromThePeerOrFallsBackToOurOwn) {
  struct Case {
    const char* name;
    bool sinkOffers;
    long wantBuffers;
    long wantSize;
  } cases[] = {
      {"peer's allocator", true, 0, 0},
      {"peer has none: our own", false, 0, 0},
      {"peer asks for a small allocator", true, 2, 100},
      {"peer asks for more than we need", true, 9, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushSourceConfig sc;
    sc.type = kTransport;
    sc.sampleSize = 1316;
    sc.bufferCount = 4;
    CPushSource* source = AddSource(sc, nullptr);
    RecordingSinkConfig kc;
    kc.offerAllocator = c.sinkOffers;
    kc.wantBuffers = c.wantBuffers;
    kc.wantBufferSize = c.wantSize;
    CRecordingSink* sink = AddSink(kc, nullptr);
    ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
    IMemAllocator* used = source->OutputPin()->Allocator();
    ASSERT_NE(used, nullptr);
    // Both sides must end up with the same allocator, whichever of them supplied it.
    EXPECT_EQ(sink->NotifiedAllocator(), used);
    EXPECT_FALSE(sink->NotifiedReadOnly());
    EXPECT_EQ(sink->OwnAllocator() == used, c.sinkOffers);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(used->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, std::max(4L, c.wantBuffers));
    EXPECT_GE(props.cbBuffer, std::max(1316L, c.wantSize));
  }
}

// Streams the ffmpeg-made fixture through both delivery modes of the output queue.
using DeliveryTest = GraphFixture;

TEST_F(DeliveryTest, FileArrivesWholeInOrderOnTheExpectedThread) {
  std::vector<BYTE> file;
  ASSERT_TRUE(CPushSource::LoadFile(L"testsrc.ts", &file));
  ASSERT_GT(file.size(), 10000u);
  for (bool sinkCanBlock : {false, true}) {
    SCOPED_TRACE(sinkCanBlock ? "queue thread" : "worker thread");
    // Each delivery mode needs a graph of its own. The filters of the first pass stay held by the
    // fixture and are checked in TearDown.
    graph.Teardown();
    ASSERT_EQ(graph.Init(), S_OK);
    PushSourceConfig sc;
    sc.type = kTransport;
    sc.data = file;
    // Seven transport stream packets of 188 bytes, 1316 in all.
    sc.sampleSize = 188 * 7;
    sc.useQueue = true;
    sc.setTypeSpecificFlags = true;
    sc.typeSpecificFlags = 0x1FFB;  // a PID, as the demultiplexer's section pin sends it
    CPushSource* source = AddSource(sc);
    RecordingSinkConfig kc;
    kc.receiveCanBlock = sinkCanBlock;
    CRecordingSink* sink = AddSink(kc);
    ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
    // Run may return S_FALSE while the state change is still under way, so any success code will
    // do.
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 10000));
    // The sink signals completion before it logs the end of stream.
    ASSERT_TRUE(sink->WaitForEndOfStream());

    std::vector<SinkEvent> events = sink->Events();
    // The least a good run can log is a new segment, one sample and the end of stream.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, SinkEvent::NewSegment);
    EXPECT_EQ(events.back().kind, SinkEvent::EndOfStream);
    std::vector<BYTE> received;
    REFERENCE_TIME expectedStart = 0;
    size_t index = 0;
    DWORD worker = source->OutputPin()->WorkerThreadId();
    for (const SinkEvent& e : events) {
      if (e.kind != SinkEvent::Sample) continue;
      received.insert(received.end(), e.bytes.begin(), e.bytes.end());
      // Start times follow on without gaps: 0, then one sampleDuration, then two.
      EXPECT_EQ(e.start, expectedStart);
      EXPECT_EQ(e.typeSpecificFlags, 0x1FFBu);
      EXPECT_EQ(e.discontinuity, index == 0);
      // The queue is on in both passes, but it uses a thread only for a sink that can block.
      // Otherwise the samples arrive directly on the source's worker thread.
      EXPECT_EQ(e.threadId == worker, !sinkCanBlock);
      EXPECT_EQ(e.threadId == source->OutputPin()->QueueThreadId(), sinkCanBlock);
      expectedStart += sc.sampleDuration;
      ++index;
    }
    EXPECT_EQ(source->OutputPin()->QueueWasThreaded(), sinkCanBlock);
    EXPECT_TRUE(received == file);
    EXPECT_EQ(graph.Stop(), S_OK);
  }
}

TEST_F(DeliveryTest, EndOfStreamWhilePausedCompletesOnlyOnceRunning) {
  PushSourceConfig sc;
  sc.type = kTransport;
  sc.data = Pattern(5000);
  CPushSource* source = AddSource(sc);
  CRecordingSink* sink = AddSink();
  ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  ASSERT_TRUE(sink->WaitForEndOfStream());
  // The sink already has the end of stream here, so a wait that runs out shows that the paused
  // state is holding back the completion.
  EXPECT_FALSE(graph.WaitForEvent(EC_COMPLETE, 300));
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  // A second run after a stop completes again.
  ASSERT_EQ(graph.Stop(), S_OK);
  // Emptying the log makes the count of one below apply to the second run alone.
  sink->Clear();
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  // The completion may be reported before the sink has logged the end (a busy machine).
  ASSERT_TRUE(sink->WaitForEndOfStream());
  EXPECT_EQ(sink->CountOf(SinkEvent::EndOfStream), 1u);
}

TEST_F(DeliveryTest, FlushWhileStreamingDropsTheOldStreamAndStartsANewSegment) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "through a queue thread" : "on the worker thread");
    graph.Teardown();
    ASSERT_EQ(graph.Init(), S_OK);
    PushSourceConfig sc;
    sc.type = kTransport;
    sc.data = Pattern(188 * 50);
    sc.sampleSize = 188;
    // Looping keeps samples coming, so the flush lands in the middle of a live stream.
    sc.loop = true;
    sc.useQueue = queued;
    CPushSource* source = AddSource(sc);
    RecordingSinkConfig kc;
    kc.receiveCanBlock = queued;
    kc.receiveDelayMs = 1;
    CRecordingSink* sink = AddSink(kc);
    ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ASSERT_TRUE(sink->WaitForSamples(20));
    ASSERT_EQ(source->FlushAndRestart(), S_OK);
    // Counted after the flush, so the 20 further samples waited for belong to the new stream.
    size_t before = sink->SampleCount();
    ASSERT_TRUE(sink->WaitForSamples(before + 20));
    ASSERT_EQ(graph.Stop(), S_OK);

    std::vector<SinkEvent> events = sink->Events();
    // Both indexes start at 0, so the check that begin is above 0 also catches a flush that was
    // never logged.
    size_t begin = 0, end = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind == SinkEvent::BeginFlush) begin = i;
      if (events[i].kind == SinkEvent::EndFlush) end = i;
    }
    ASSERT_GT(begin, 0u);
    ASSERT_EQ(end, begin + 1) << "nothing may arrive inside the flush";
    ASSERT_LT(end + 2, events.size());
    EXPECT_EQ(events[end + 1].kind, SinkEvent::NewSegment);
    EXPECT_EQ(events[end + 2].kind, SinkEvent::Sample);
    // Time starts again at 0 after the flush instead of carrying on from the old stream.
    EXPECT_EQ(events[end + 2].start, 0);
    EXPECT_TRUE(events[end + 2].discontinuity);
  }
}

// Lets Stop run on a second thread so that the test can put a time limit on it. hr starts as
// E_PENDING, so a call that never returned cannot pass for S_OK.
struct StopCall {
  IMediaControl* control;
  HRESULT hr = E_PENDING;
  static unsigned __stdcall Run(void* self) {
    auto* call = static_cast<StopCall*>(self);
    call->hr = call->control->Stop();
    return 0;
  }
};

TEST_F(DeliveryTest, StopWakesAWorkerBlockedInGetBuffer) {
  PushSourceConfig sc;
  sc.type = kTransport;
  sc.data = Pattern(188 * 10);
  sc.sampleSize = 188;
  sc.bufferCount = 2;
  sc.loop = true;
  CPushSource* source = AddSource(sc);
  RecordingSinkConfig kc;
  kc.holdSamples = true;  // the pool runs dry and the worker waits in GetDeliveryBuffer
  CRecordingSink* sink = AddSink(kc);
  ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  // The middle round only pauses the graph, since the worker streams and can block in that state
  // too. Repeating also shows that the source starts again after each stop.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(SUCCEEDED(round == 1 ? graph.Pause() : graph.Run()));
    ASSERT_TRUE(WaitUntil([&] { return sink->HeldSamples() == 2; }));
    // Both buffers are held by now; the pause gives the worker time to ask for a third and block.
    // The count staying at 2 confirms that none was left.
    Sleep(50);
    EXPECT_EQ(sink->HeldSamples(), 2u);
    StopCall call{graph.Control()};
    HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, StopCall::Run, &call, 0, nullptr));
    // call lives on this stack frame, so the thread has to be finished before the round ends.
    FinishedOrEndTheProgram(t, 5000, "Stop hung");
    CloseHandle(t);
    EXPECT_EQ(call.hr, S_OK);
    sink->ReleaseHeldSamples();  // returned after the decommit: they free the pool
  }
}

TEST_F(DeliveryTest, ReconnectThroughTheGraphChangesTheType) {
  PushSourceConfig sc;
  sc.type = kTransport;
  sc.alsoAccept = {kProgram};
  CPushSource* source = AddSource(sc);
  RecordingSinkConfig kc;
  kc.acceptOnly = {kTransport, kProgram};
  CRecordingSink* sink = AddSink(kc);
  ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  ASSERT_TRUE(ConnectionType(sink->InputPin()) == kTransport);
  ASSERT_EQ(source->ReconnectPin(source->OutputPin(), &kProgram), S_OK);
  // The graph may carry out the reconnection after ReconnectPin has returned, so the type is
  // polled for.
  EXPECT_TRUE(WaitUntil([&] { return ConnectionType(sink->InputPin()) == kProgram; }));
  EXPECT_TRUE(ConnectionType(source->OutputPin()) == kProgram);
}

}  // namespace
