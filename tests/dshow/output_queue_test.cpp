/*
 * Drives a sample queue that sits in front of a connected input pin, both when it delivers on the
 * caller's thread and when it delivers on one of its own. The fixture connects a push source's
 * output pin to a recording sink and keeps a pool of eight samples. A test activates the sink,
 * builds a queue on its input pin, feeds in tagged samples and compares the sink's event log with
 * a list of numbers. A sample still held by the queue or the sink shows as a gap in the pool's
 * free count.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <process.h>
#include <vfwmsgs.h>

#include "dshow/mem_allocator.h"
#include "dshow/output_queue.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/wait_until.h"

namespace {

constexpr LONG kPool = 8;

// A recording sink connected to a (stopped) push source without a graph, made active by
// hand, and a pool of samples tagged with one byte each.
class OutputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PushSourceConfig config;
    config.type = CMediaType(&MEDIATYPE_Stream);
    source = CPushSource::Create(config);
    // This reference is given back by the matching Release in TearDown, as is the sink's below.
    source->AddRef();
    sink = CRecordingSink::Create();
    sink->AddRef();
    ASSERT_EQ(source->OutputPin()->Connect(sink->InputPin(), &config.type), S_OK);
    HRESULT hr = S_OK;
    pool = new CMemAllocator(L"CMemAllocator", nullptr, &hr);
    // pool and alloc are the same object. alloc holds the counted reference, while pool is a plain
    // pointer kept for FreeCount and is good only until TearDown releases alloc.
    pool->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));
    // Eight buffers of 4 bytes, alignment 1, no prefix. The tests use just the first byte of each.
    ALLOCATOR_PROPERTIES want{kPool, 4, 1, 0}, actual{};
    ASSERT_EQ(alloc->SetProperties(&want, &actual), S_OK);
    ASSERT_EQ(alloc->Commit(), S_OK);
  }
  void TearDown() override {
    // Comes before Stop because a test that set blockReceive may end without having let the sink's
    // Receive go.
    sink->ReleaseReceive();
    sink->Stop();
    source->OutputPin()->Disconnect();
    sink->InputPin()->Disconnect();
    alloc->Decommit();
    alloc->Release();
    sink->Release();
    source->Release();
  }
  // Call this before building a queue that picks its own mode: the choice between caller's thread
  // and own thread follows from whether the sink says its Receive can block.
  void Activate(bool canBlock) {
    sink->Config().receiveCanBlock = canBlock;
    ASSERT_EQ(sink->Pause(), S_OK);
  }
  // The returned reference is meant for Receive, which takes it over even when it refuses the
  // sample, so the tests never release it. AM_GBF_NOWAIT turns an exhausted pool into a failed
  // expectation instead of a hang.
  IMediaSample* Sample(BYTE tag) {
    IMediaSample* s = nullptr;
    EXPECT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    if (!s) return nullptr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    p[0] = tag;
    s->SetActualDataLength(1);
    return s;
  }
  // Polls because the queue's thread may drop its last reference a moment after the sink has
  // recorded the sample.
  bool AllSamplesBack() {
    return WaitUntil([&] { return pool->FreeCount() == kPool; });
  }
  // Flattens the event log to one number per event: a sample gives its first byte, or -1 when
  // empty, and the other events give thousands, which no byte value (0 to 255) can be mistaken
  // for.
  std::vector<int> Tags() {
    std::vector<int> tags;
    for (const SinkEvent& e : sink->Events()) {
      switch (e.kind) {
        case SinkEvent::Sample:
          tags.push_back(e.bytes.empty() ? -1 : e.bytes[0]);
          break;
        case SinkEvent::EndOfStream:
          tags.push_back(1000);
          break;
        case SinkEvent::NewSegment:
          tags.push_back(2000);
          break;
        case SinkEvent::BeginFlush:
          tags.push_back(3000);
          break;
        case SinkEvent::EndFlush:
          tags.push_back(4000);
          break;
      }
    }
    return tags;
  }

  ComScope com;
  CPushSource* source = nullptr;
  CRecordingSink* sink = nullptr;
  CMemAllocator* pool = nullptr;
  IMemAllocator* alloc = nullptr;
};

TEST_F(OutputQueueTest, AutoModeDeliversInOrderOnTheRightThread) {
  for (bool canBlock : {false, true}) {
    SCOPED_TRACE(canBlock ? "downstream can block" : "downstream never blocks");
    sink->Clear();
    Activate(canBlock);
    {
      // The queue lives only in this block, so it is destroyed before the log is compared and the
      // sink is stopped.
      HRESULT hr = S_OK;
      COutputQueue queue(sink->InputPin(), &hr);
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(queue.IsQueued() != FALSE, canBlock);
      queue.NewSegment(0, 100, 1.0);
      EXPECT_EQ(queue.Receive(Sample(1)), S_OK);
      EXPECT_EQ(queue.Receive(Sample(2)), S_OK);
      queue.EOS();
      queue.NewSegment(5, 6, 1.0);
      EXPECT_EQ(queue.Receive(Sample(3)), S_OK);
      ASSERT_TRUE(sink->WaitForSamples(3));
      // A recorded sample does not mean the delivering call has returned, so wait for the queue to
      // go idle as well.
      EXPECT_TRUE(WaitUntil([&] { return queue.IsIdle() != FALSE; }));
    }
    // Segment, samples 1 and 2, end of stream, second segment, sample 3: events keep their place
    // among the samples instead of overtaking them.
    EXPECT_EQ(Tags(), (std::vector<int>{2000, 1, 2, 1000, 2000, 3}));
    for (const SinkEvent& e : sink->Events()) {
      // Holds for segments and end of stream too, not just samples: a sink that can block gets
      // everything from the queue's thread, any other gets it from this one.
      EXPECT_EQ(e.threadId != GetCurrentThreadId(), canBlock);
    }
    EXPECT_TRUE(AllSamplesBack());
    sink->Stop();
  }
}

TEST_F(OutputQueueTest, RefusedSamplesAreReleasedAndTheErrorSticksUntilReset) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "own thread" : "caller thread");
    sink->Stop();  // the sink refuses with VFW_E_WRONG_STATE
    HRESULT hr = S_OK;
    COutputQueue queue(sink->InputPin(), &hr, FALSE, queued);
    ASSERT_EQ(hr, S_OK);
    HRESULT first = queue.Receive(Sample(1));
    // Only in caller mode does the call that meets the refusal surely return it. With its own
    // thread the queue may accept the sample before the sink has refused it.
    if (!queued) {
      EXPECT_EQ(first, VFW_E_WRONG_STATE);
    }
    // Lets the queue's thread meet the refusal first, so that the next Receive has an error to
    // report.
    EXPECT_TRUE(WaitUntil([&] { return queue.IsIdle() != FALSE; }));
    EXPECT_EQ(queue.Receive(Sample(2)), VFW_E_WRONG_STATE);
    EXPECT_TRUE(AllSamplesBack());
    Activate(false);
    // The sink is active by now, but the remembered error must be cleared before the queue takes
    // samples again.
    queue.Reset();
    EXPECT_EQ(queue.Receive(Sample(3)), S_OK);
    ASSERT_TRUE(sink->WaitForSamples(1));
    // While flushing, samples are refused with S_FALSE and still released.
    queue.BeginFlush();
    EXPECT_EQ(queue.Receive(Sample(4)), S_FALSE);
    queue.EndFlush();
    EXPECT_TRUE(AllSamplesBack());
    // Empties the log so that WaitForSamples(1) counts from zero in the second round.
    sink->Clear();
  }
}

TEST_F(OutputQueueTest, BeginFlushDropsQueuedSamplesAtOnce) {
  sink->Config().blockReceive = true;
  Activate(true);
  HRESULT hr = S_OK;
  COutputQueue queue(sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  for (BYTE tag = 1; tag <= 5; ++tag) EXPECT_EQ(queue.Receive(Sample(tag)), S_OK);
  // Sample 1 is now held inside the sink and 2 to 5 wait in the queue, which leaves 8 - 5 = 3
  // samples free.
  ASSERT_TRUE(WaitUntil([&] { return sink->BlockedReceives() == 1; }));
  EXPECT_EQ(pool->FreeCount(), kPool - 5);
  queue.BeginFlush();  // also flushes the sink, which lets the blocked Receive go
  queue.EndFlush();
  EXPECT_TRUE(AllSamplesBack());
  // Opens the sink for good; otherwise sample 9 could be held just as sample 1 was.
  sink->ReleaseReceive();
  EXPECT_EQ(queue.Receive(Sample(9)), S_OK);
  ASSERT_TRUE(sink->WaitForSamples(2));
  // Sample 1 was recorded before it blocked, so it precedes the flush. Samples 2 to 5 never reach
  // the sink.
  EXPECT_EQ(Tags(), (std::vector<int>{1, 3000, 4000, 9}));
}

TEST_F(OutputQueueTest, ListSizeIsRoomMadeUpFrontThatGrowsRatherThanBlockTheCaller) {
  sink->Config().blockReceive = true;
  Activate(true);
  HRESULT hr = S_OK;
  // Batches of one sample, not exact, with list room for three.
  COutputQueue queue(sink->InputPin(), &hr, TRUE, TRUE, 1, FALSE, 3);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(queue.ListCapacity(), 3u);
  EXPECT_EQ(queue.Receive(Sample(1)), S_OK);
  // Sample 1 has to leave the list for the sink first, or it would take up one of the three places
  // counted below.
  ASSERT_TRUE(WaitUntil([&] { return sink->BlockedReceives() == 1; }));
  for (BYTE tag = 2; tag <= 4; ++tag) EXPECT_EQ(queue.Receive(Sample(tag)), S_OK);
  EXPECT_EQ(queue.ListCapacity(), 3u) << "three waiting samples fit in the room made up front";
  DWORD start = GetTickCount();
  for (BYTE tag = 5; tag <= 7; ++tag) EXPECT_EQ(queue.Receive(Sample(tag)), S_OK);
  // The sink stays shut until later, so a queue that waited for room would never get past these
  // calls.
  EXPECT_LT(GetTickCount() - start, 1000u);
  // Samples 2 to 7 are waiting now, six in all, so the room for three must have grown.
  EXPECT_GE(queue.ListCapacity(), 6u);
  sink->ReleaseReceive();
  ASSERT_TRUE(sink->WaitForSamples(7));
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(OutputQueueTest, ExactBatchesWaitUntilFullOrSentAnyway) {
  Activate(true);
  HRESULT hr = S_OK;
  // Own thread, batches of exactly three.
  COutputQueue queue(sink->InputPin(), &hr, FALSE, TRUE, 3, TRUE);
  ASSERT_EQ(hr, S_OK);
  queue.Receive(Sample(1));
  queue.Receive(Sample(2));
  // Gives the queue's thread time to deliver the two samples too early, if it were going to.
  Sleep(100);
  EXPECT_EQ(sink->SampleCount(), 0u);
  queue.SendAnyway();
  ASSERT_TRUE(sink->WaitForSamples(2));
  queue.Receive(Sample(3));
  queue.EOS();  // an event sends the partial batch ahead of it
  ASSERT_TRUE(sink->WaitForEndOfStream());
  EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3, 1000}));
}

// Producers on several threads while the queue's thread keeps going idle between them: every
// sample arrives, none waits for a wake-up that was never sent.
TEST_F(OutputQueueTest, SamplesFromSeveralThreadsAllReachAThreadThatKeepsGoingIdle) {
  Activate(true);
  HRESULT hr = S_OK;
  COutputQueue queue(sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_TRUE(queue.IsQueued());
  constexpr int kThreads = 3, kEach = 200;
  // One thread's work order. The queue, the allocator and this struct must outlive the thread,
  // which is why the test joins all threads before it reads refused.
  struct Producer {
    COutputQueue* queue;
    IMemAllocator* alloc;
    BYTE tag;
    int refused = 0;
    static unsigned __stdcall Run(void* self) {
      auto* p = static_cast<Producer*>(self);
      for (int i = 0; i < kEach; ++i) {
        IMediaSample* s = nullptr;
        // Without AM_GBF_NOWAIT this waits for a free sample, so 600 samples pass through a pool
        // of eight and the producers run at the pace of the sink.
        if (FAILED(p->alloc->GetBuffer(&s, nullptr, nullptr, 0)) || !s) {
          ++p->refused;
          continue;
        }
        BYTE* data = nullptr;
        s->GetPointer(&data);
        data[0] = p->tag;
        s->SetActualDataLength(1);
        if (p->queue->Receive(s) != S_OK) ++p->refused;
        // Every seventh sample gives way: i = 7 sleeps 1 ms, i = 14 only yields the time slice.
        if (i % 7 == 0) Sleep(i % 2);  // let the thread find the list empty now and then
      }
      return 0;
    }
  };
  Producer producers[kThreads] = {{&queue, alloc, 1}, {&queue, alloc, 2}, {&queue, alloc, 3}};
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i)
    threads[i] = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Producer::Run, &producers[i], 0, nullptr));
  EXPECT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 20000), WAIT_OBJECT_0);
  for (HANDLE h : threads) CloseHandle(h);
  for (const Producer& p : producers) EXPECT_EQ(p.refused, 0);
  ASSERT_TRUE(sink->WaitForSamples(kThreads * kEach));
  // Indexed by tag. Tags start at 1, so slot 0 must stay 0.
  std::vector<int> perTag(4);
  for (int tag : Tags()) perTag[size_t(tag)]++;
  EXPECT_EQ(perTag, (std::vector<int>{0, kEach, kEach, kEach}));
  EXPECT_TRUE(AllSamplesBack());
}

// The sink records a sample and then stays in Receive for 300 ms. IsIdle is asked once, without
// WaitUntil, since polling would hide an EndFlush that returned too early.
TEST_F(OutputQueueTest, EndFlushReturnsOnlyOnceTheThreadHasLeftDownstream) {
  sink->Config().receiveDelayMs = 300;
  Activate(true);
  HRESULT hr = S_OK;
  COutputQueue queue(sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(queue.Receive(Sample(1)), S_OK);
  ASSERT_TRUE(sink->WaitForSamples(1));  // recorded: the thread now sits in the slow Receive
  queue.BeginFlush();
  queue.EndFlush();
  EXPECT_TRUE(queue.IsIdle()) << "EndFlush returned while the thread was still delivering";
  EXPECT_EQ(queue.Receive(Sample(2)), S_OK);
  ASSERT_TRUE(sink->WaitForSamples(2));
  EXPECT_EQ(Tags(), (std::vector<int>{1, 3000, 4000, 2}));
}

// Runs one Receive on another thread. hr stays E_PENDING until the call returns; read it only
// after the thread has ended.
struct ReceiveCall {
  COutputQueue* queue;
  IMediaSample* sample;
  HRESULT hr = E_PENDING;
  static unsigned __stdcall Run(void* self) {
    auto* call = static_cast<ReceiveCall*>(self);
    call->hr = call->queue->Receive(call->sample);
    return 0;
  }
};

// Plays the control thread, which flushes while another thread is streaming.
struct FlushCall {
  COutputQueue* queue;
  static unsigned __stdcall Run(void* self) {
    auto* call = static_cast<FlushCall*>(self);
    call->queue->BeginFlush();
    call->queue->EndFlush();
    return 0;
  }
};

TEST_F(OutputQueueTest, CallerThreadModeCanBeFlushedWhileItsCallerIsBlockedDownstream) {
  sink->Config().blockReceive = true;
  Activate(true);
  HRESULT hr = S_OK;
  COutputQueue queue(sink->InputPin(), &hr, FALSE, FALSE);  // forced onto the caller's thread
  ASSERT_EQ(hr, S_OK);
  ReceiveCall receive{&queue, Sample(1)};
  HANDLE streaming = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ReceiveCall::Run, &receive, 0, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return sink->BlockedReceives() == 1; }));
  FlushCall flush{&queue};
  HANDLE control = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, FlushCall::Run, &flush, 0, nullptr));
  // The flush is what lets the sink's blocked Receive go, so BeginFlush must not wait for the
  // caller that is stuck there.
  EXPECT_EQ(WaitForSingleObject(control, 5000), WAIT_OBJECT_0) << "the flush waited for the blocked caller";
  EXPECT_EQ(WaitForSingleObject(streaming, 5000), WAIT_OBJECT_0);
  CloseHandle(control);
  CloseHandle(streaming);
  // The sample was already in the sink when the flush came, so its caller still sees success.
  EXPECT_EQ(receive.hr, S_OK);
  EXPECT_TRUE(AllSamplesBack());
  EXPECT_EQ(Tags(), (std::vector<int>{1, 3000, 4000}));
}

// A constructor cannot return an error, so the missing pin is reported through hr.
TEST(OutputQueue, NeedsAnInputPin) {
  HRESULT hr = S_OK;
  COutputQueue queue(nullptr, &hr);
  EXPECT_EQ(hr, E_POINTER);
}

}  // namespace
