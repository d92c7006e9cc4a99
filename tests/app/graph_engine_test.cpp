// The tuner engine with stand-ins for the network provider, the section buffer, the tuner and
// the demultiplexer: tune requests and their coalescing, tuning, the poll, graph control and
// mode changes against tunes.
#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "tests/app/error_box_recorder.h"
#include "app/graph_events.h"
#include "app/timer_table.h"
#include "app/tuner_graphs.h"
#include "app/tuner_manager.h"
#include "common/modulation.h"
#include "tables/sections/section_store.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/fake_bda_tuner.h"
#include "tests/doubles/fake_demux.h"
#include "tests/doubles/fake_network_provider.h"
#include "tests/doubles/fake_packet_buffer.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"
#include "tests/tables/channel_fixture.h"
#include "tests/tables/section_builder.h"

#include <uuids.h>

namespace {

using Log = std::vector<std::string>;

// The default map and modulation are the last two numbers of a plain tune in the provider's log:
// Request(7, 3, 23) is logged as "Select 23 0 1".
TuneRequest Request(uint32_t major, uint16_t minor, uint8_t physical, uint8_t map = 0, uint8_t modulation = 1) {
  TuneRequest r = {};
  r.key = ChannelKey::Make(major, minor, physical);
  r.channelMap = map;
  r.modulation = modulation;
  return r;
}

// Until the graph thread has taken every posted request.
bool WaitForTunes(CBDAFilterGraph& graph, DWORD timeoutMs = 5000) {
  // Reads the count under graphLock, since the graph thread changes it. A true answer does not
  // mean that the tunes are finished, so tests that check the provider's log wait for its entries
  // as well.
  return WaitUntil(
      [&] {
        CriticalSectionGuard lock(graph.graphLock);
        return graph.pendingTuneCount == 0;
      },
      timeoutMs);
}


// AddRef and Release return the new count, so the pair reads it and leaves it as it was. The
// number can be relied on only while no other thread takes or drops a reference, so the tests
// first hold the graph thread at a gate or wait for its last log entry.
ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A PAT of transport stream 1 with one program.
std::vector<BYTE> Pat(unsigned program, unsigned pmtPid) {
  SectionBuilder b;
  b.tableId = 0x00;
  b.extension = 1;
  // A PAT entry is a 16-bit program number and a 13-bit PID below three reserved bits set to one:
  // PID 0x100 is written as 0xE100.
  b.U16(program).U16(0xE000 | pmtPid);
  return b.Build();
}

std::vector<int> PsiPids(CBDAFilterGraph& graph) {
  std::vector<int> pids;
  // The PIDs are copied out under the list's lock, so the caller can compare them afterwards
  // without holding it.
  CriticalSectionGuard lock(graph.pidListLock);
  SortedList<PsiPidEntry>::Walk walk(graph.psiPids);
  while (PsiPidEntry* e = walk.TakeNext()) pids.push_back(e->pid);
  return pids;
}

// Holds one engine with a fake provider and no tuner graph. The provider has two references, the
// fixture's and the engine's, so the fixture can still use it after Destroy has dropped the
// engine's. A test that takes the provider away from the engine must release that second reference
// itself and clear the pointer.
class GraphEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes().clear();
    SetErrorBoxSink(&kRecorder);
    provider = CFakeNetworkProvider::Create();
    graph = new CBDAFilterGraph();
    graph->networkProvider = provider;
    provider->AddRef();
  }
  void TearDown() override {
    // Destroy waits for the graph thread, so it comes before everything a late tune could still
    // use: the provider, the channel list, the section store, the error sink and the hooks.
    CBDAFilterGraph::Destroy(graph);
    provider->Release();
    FreeChannelList();
    ClearSectionStore();
    SetErrorBoxSink(nullptr);
    g_EngineHooks = {};
  }
  // Runs a request through the graph thread and waits until it was taken.
  void Tune(const TuneRequest& r) {
    graph->PostTuneRequest(r, true);
    // A failed ASSERT leaves only this helper, not the test, so a caller that must stop on a
    // time-out wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(WaitForTunes(*graph));
  }
  Log Calls() {
    Log log = provider->Log();
    Log out;
    for (auto& entry : log)
      if (entry != "Clear") out.push_back(entry);  // every tune begins with the PSI reset
    return out;
  }

  ComScope com;
  CFakeNetworkProvider* provider = nullptr;
  CBDAFilterGraph* graph = nullptr;
};

TEST_F(GraphEngine, OnlyTheNewestOfQueuedRequestsIsTuned) {
  // Holding graphLock keeps the graph thread from taking a request, so all three are sure to be
  // waiting together. This thread can still post, because the owner of a critical section may
  // enter it again.
  graph->graphLock.Lock();
  graph->PostTuneRequest(Request(7, 1, 21), true);
  graph->PostTuneRequest(Request(7, 2, 22), true);
  graph->PostTuneRequest(Request(7, 3, 23), true);
  EXPECT_EQ(graph->pendingTuneCount, 3);
  graph->graphLock.Unlock();
  ASSERT_TRUE(WaitForTunes(*graph));
  // The count drops when the newest request is taken, before its calls are made.
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() >= 2; }));
  Log log = Calls();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Select 23 0 1");
  EXPECT_EQ(graph->currentChannel.key, ChannelKey::Make(7, 3, 23));
  // Not remembered: the current channel stays.
  graph->PostTuneRequest(Request(9, 1, 40), false);
  // Two calls from the first tune and two from this one.
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 4; }));
  EXPECT_EQ(graph->currentChannel.key, ChannelKey::Make(7, 3, 23));
}

TEST_F(GraphEngine, CofdmAutomaticReachesTheProviderThroughTheRequestByte) {
  // The provider is given 256, which does not fit the one-byte modulation field of a request.
  // ModulationToByte stores a code for it, and the engine has to turn that code back before it
  // selects the channel.
  Tune(Request(0, 0, 30, 4, ModulationToByte(kModulationCofdmAuto)));
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls()[0], "Select 30 4 256");
}

// Logs the mode steps into the provider's log, in order with its calls.
class LoggingSteps : public ModeStepExecutor {
 public:
  explicit LoggingSteps(CFakeNetworkProvider* provider) : provider_(provider) {}
  // Only notes the step and reports success; it builds and tears down nothing.
  HRESULT RunStep(ModeStep step) override {
    provider_->Note(ModeStepName(step));
    return S_OK;
  }

 private:
  CFakeNetworkProvider* provider_;
};

TEST(GraphEngineLife, ARequestPostedRightAfterConstructionIsTunedAndDestructionDrainsTheQueue) {
  ComScope com;
  CFakeNetworkProvider* provider = CFakeNetworkProvider::Create();
  // A manual-reset event: once open it stays open, so the first tune is held and the later one
  // passes straight through.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  provider->selectGate = gate;
  LoggingSteps steps(provider);
  {
    auto* graph = new CBDAFilterGraph();
    graph->networkProvider = provider;
    provider->AddRef();
    graph->SetModeSteps(&steps);
    graph->tunerState = 16;  // a live tuner graph, so that the teardown has steps to show
    // The graph thread is busy in the first tune while two more arrive and the graph goes.
    graph->PostTuneRequest(Request(1, 1, 11), true);
    ASSERT_TRUE(WaitUntil([&] { return provider->Log().size() == 1; }));  // the reset's Clear
    graph->PostTuneRequest(Request(1, 2, 12), true);
    graph->PostTuneRequest(Request(1, 3, 13), true);
    // Destroy blocks this thread, so another one has to open the gate. The 100 ms give Destroy
    // time to queue the teardown while the first tune is still held.
    std::thread opener([gate] {
      Sleep(100);
      SetEvent(gate);
    });
    CBDAFilterGraph::Destroy(graph);  // posts the teardown behind the queued tunes, waits for the thread
    opener.join();
  }
  // The second request was only freed; the teardown to (0, 0) came after the tunes.
  EXPECT_EQ(provider->Log(), (Log{"Clear", "Select 11 0 1", "Pids 0 0 0x31 0x34 0x31 0", "Clear", "Select 13 0 1",
                                  "Pids 0 0 0x51 0x54 0x51 0", "StopTuner", "DestroyTuner"}));
  provider->Release();
  CloseHandle(gate);
}

// The thread is held inside SelectChannel for longer than the stop time-out, so Destroy gives up
// with a box and leaves the engine alive. Once the gate opens, the thread finishes the tune and
// then the teardown queued behind it, and a second Destroy frees the engine.
TEST(GraphEngineLife, AnEngineWhoseThreadDoesNotStopIsLeftAliveForIt) {
  ComScope com;
  Boxes().clear();
  SetErrorBoxSink(&kRecorder);
  CFakeNetworkProvider* provider = CFakeNetworkProvider::Create();
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  provider->selectGate = gate;
  LoggingSteps steps(provider);
  auto* graph = new CBDAFilterGraph();
  graph->networkProvider = provider;
  provider->AddRef();
  graph->SetModeSteps(&steps);
  graph->tunerState = 16;
  // The gate opens only after Destroy has returned, so this time-out is certain to run out; 300 ms
  // keeps the test short.
  graph->SetStopTimeout(300);
  graph->PostTuneRequest(Request(1, 1, 11), true);
  ASSERT_TRUE(WaitUntil([&] { return provider->Log().size() == 1; }));  // now held inside SelectChannel
  CBDAFilterGraph::Destroy(graph);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Timeout waiting for thread to stop"}));
  // Not freed: the engine still holds what its thread uses (ours, the engine's and the tune's
  // references), and the thread finishes with it.
  EXPECT_EQ(RefCount(static_cast<IBaseFilter*>(provider)), 3u);
  SetEvent(gate);
  // Three entries come from the tune and two from the teardown. By then the tune has given back
  // its own reference, which takes the count from 3 to 2.
  ASSERT_TRUE(WaitUntil([&] { return provider->Log().size() == 5; }));
  EXPECT_EQ(provider->Log(), (Log{"Clear", "Select 11 0 1", "Pids 0 0 0x31 0x34 0x31 0", "StopTuner", "DestroyTuner"}));
  EXPECT_EQ(RefCount(static_cast<IBaseFilter*>(provider)), 2u);
  // Once its thread is gone, the engine can go too.
  CBDAFilterGraph::Destroy(graph);
  EXPECT_EQ(RefCount(static_cast<IBaseFilter*>(provider)), 1u);
  // Still the one box from before: the second Destroy found the thread ended and had nothing to
  // wait for.
  EXPECT_EQ(Boxes().size(), 1u);
  provider->Release();
  CloseHandle(gate);
  SetErrorBoxSink(nullptr);
}

TEST_F(GraphEngine, TuningUsesTheChannelsPidsOrDerivesThem) {
  // Only the first case asks for this key. Its record has no audio PID, which reaches the provider
  // as 0xFFFFFFFF and is not replaced by a derived one.
  ChannelNode* ch = AddTestChannel(ChannelKey::Make(7, 1, 30), u"A", 1);
  ch->record.videoPid = 0x31;
  ch->record.audioPid = kNoPid;
  ch->record.pcrPid = 0x30;
  ch->record.videoStreamType = 2;
  ch->record.audioStreamType = 0x81;
  struct Case {
    TuneRequest request;
    Log calls;
  };
  // Without a record the PIDs come from the minor number: video is (minor + 2) * 16 + 1, audio is
  // three above it, and the PCR PID equals the video PID. Minor 3 gives 0x51 and 0x54, minor 0
  // gives 0x21 and 0x24. Minor 0xFFFF gives 0x100011, which is passed on uncut although it is
  // wider than a 13-bit PID.
  const Case cases[] = {
      {Request(7, 1, 30, 1, 4), {"Select 30 1 4", "Pids 2 129 0x31 0xFFFFFFFF 0x30 0"}},
      {Request(20, 3, 20), {"Select 20 0 1", "Pids 0 0 0x51 0x54 0x51 0"}},
      {Request(20, 0, 20), {"Select 20 0 1", "Pids 0 0 0x21 0x24 0x21 0"}},
      {Request(0xFFFF, 0xFFFF, 9), {"Select 9 0 1", "Pids 0 0 0x100011 0x100014 0x100011 0"}},
      {Request(0, 5, 33), {"Select 33 0 1"}},  // major 0: the physical channel only
  };
  for (const Case& c : cases) {
    // The case before has waited for its full number of calls, so none of them lands late in the
    // cleared log.
    provider->ClearLog();
    ASSERT_NO_FATAL_FAILURE(Tune(c.request));
    ASSERT_TRUE(WaitUntil([&] { return Calls().size() == c.calls.size(); }));
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(provider->Log().front(), "Clear");  // PID maps cleared first
  }
}

TEST_F(GraphEngine, TuningForgetsWhatTheOldStreamTaught) {
  // The engine is handed the only reference to this buffer: the test adds none and releases none.
  auto* buffer = new CFakePacketBuffer();
  buffer->Queue({0x00, 0xB0, 0x01}, 0);
  buffer->Queue({0x00, 0xB0, 0x01}, 0);
  graph->packetBuffer = buffer;
  AddPsiPid(graph->psiPids, 0x1D00, 0xCB);
  graph->eitCount = 3;
  graph->keptMgt[0] = 0xC7;
  // Called directly instead of posted, so the tune is over when it returns and its effects can be
  // checked without a wait.
  EXPECT_EQ(graph->TuneChannel(Request(7, 1, 30)), S_OK);
  EXPECT_TRUE(graph->psiPids.Empty());
  EXPECT_EQ(graph->eitCount, 0u);
  EXPECT_EQ(graph->keptMgt[0], 0);
  EXPECT_EQ(buffer->Queued(), 0u);
}

LRESULT CALLBACK DialogProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST_F(GraphEngine, TheOpenScanDialogHearsOfEveryTuneEvenAFailedOne) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillonScanStandIn";
  RegisterClassW(&wc);
  // A message-only window of this thread: it is never shown, yet messages posted to it wait in the
  // thread's queue for PeekMessageW.
  HWND dialog = CreateWindowW(L"QuillonScanStandIn", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  g_ChannelDialog = dialog;
  // Gives back the reference taken in SetUp before the pointer is cleared, since Destroy will no
  // longer find it.
  graph->networkProvider->Release();
  graph->networkProvider = nullptr;  // no tuner graph: the provider query fails
  EXPECT_TRUE(FAILED(graph->TuneChannel(Request(7, 1, 42))));
  MSG msg;
  // The message carries the physical channel in wParam. It is there although TuneChannel failed,
  // so a receiver must not take it as a sign that the channel was tuned.
  ASSERT_TRUE(PeekMessageW(&msg, dialog, WM_CHANNEL_CHANGED, WM_CHANNEL_CHANGED, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 42u);
  g_ChannelDialog = nullptr;
  DestroyWindow(dialog);
}

TEST_F(GraphEngine, ProgramPidsSelectThenRunThenSetPids) {
  CTestGraph tunerGraph;
  ASSERT_HRESULT_SUCCEEDED(tunerGraph.Init());
  ASSERT_HRESULT_SUCCEEDED(tunerGraph.Add(provider, L"Tolvane Works Network Provider"));
  graph->tunerGraph = tunerGraph.Graph();
  // The engine's pointer has a reference of its own, which the test gives back by hand at the end,
  // before Teardown.
  graph->tunerGraph->AddRef();
  graph->currentChannel = Request(7, 2, 30);

  // Of the three modes tried, 48 is refused and 0 succeeds with nothing to do; both leave the
  // provider's log empty. Only 16 goes on to select, run and set the PIDs. Minor 2 gives (2 + 2) *
  // 16 + 1 = 0x41 for video and 0x44 for audio.
  graph->tunerState = 48;
  EXPECT_EQ(graph->SetProgramPids(), E_FAIL);
  EXPECT_TRUE(provider->Log().empty());
  graph->tunerState = 0;
  EXPECT_EQ(graph->SetProgramPids(), S_OK);
  EXPECT_TRUE(provider->Log().empty());

  graph->tunerState = 16;
  EXPECT_EQ(graph->SetProgramPids(), S_OK);
  EXPECT_EQ(provider->Log(), (Log{"Select 30 0 1", "Run", "Pids 0 0 0x41 0x44 0x41 0"}));
  // Back to the stopped state, so that the next call has to run the graph again and meets the
  // failing Run.
  EXPECT_EQ(StopGraph(graph->tunerGraph), S_OK);

  // A graph that cannot run: the box, a stop, and E_FAIL.
  provider->ClearLog();
  provider->runResult = E_UNEXPECTED;
  EXPECT_EQ(graph->SetProgramPids(), E_FAIL);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Can not run graph. Error: E_UNEXPECTED");
  // The channel is selected before the graph runs, so the entry is there even though the run then
  // fails.
  EXPECT_EQ(provider->Log().front(), "Select 30 0 1");
  graph->tunerGraph->Release();
  graph->tunerGraph = nullptr;
  tunerGraph.Teardown();
}

class GraphPoll : public GraphEngine {
 protected:
  // Adds what the tuner side of a poll uses: a demultiplexer in its slot, a section buffer and a
  // tuner chain of one filter, with mode 16 to turn that side on. The engine gets these objects
  // without extra references, so the fixture's pointers are good only as long as the engine holds
  // them.
  void SetUp() override {
    GraphEngine::SetUp();
    demux = CFakeDemux::Create();
    graph->filterSlots[kSlotDemux] = static_cast<IBaseFilter*>(demux);
    graph->tunerState = 16;
    buffer = new CFakePacketBuffer();
    graph->packetBuffer = buffer;
    tuner = new CFakeBdaTuner();
    graph->tunerChain[0] = tuner;
    graph->tunerChainLength = 1;
  }
  CFakeDemux* demux = nullptr;
  CFakePacketBuffer* buffer = nullptr;
  CFakeBdaTuner* tuner = nullptr;
};

TEST_F(GraphPoll, MapsTheFixedPidsThenThePsiListUpTo200) {
  // The 250 PIDs run from 0x100 to 0x1F9. Eight fixed PIDs go first, which leaves 192 places, so
  // the last one mapped is 0x100 + 191 = 0x1BF and the other 58 are left out.
  for (int i = 0; i < 250; ++i) AddPsiPid(graph->psiPids, uint16_t(0x100 + i), 0xCB);
  graph->Poll();
  std::vector<ULONG> pids = provider->LastMappedPids();
  ASSERT_EQ(pids.size(), 200u);
  EXPECT_EQ(std::vector<ULONG>(pids.begin(), pids.begin() + 9),
            (std::vector<ULONG>{0x0000, 0x1FFB, 0x1FFC, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x100}));
  EXPECT_EQ(pids.back(), 0x100u + 191);
  EXPECT_EQ(graph->pollCount, 1);
  graph->ClearPsiPids();  // what a tune does between two polls
  graph->Poll();
  // Down to the fixed eight: a poll hands over the whole set anew and keeps nothing from the poll
  // before.
  EXPECT_EQ(provider->LastMappedPids().size(), 8u);
}

TEST_F(GraphPoll, DrainsAtMost101SectionsAPoll) {
  std::vector<BYTE> section = {0xC3, 0x30, 0x01, 0x00};  // a table nobody handles
  // 150 sections take two polls, 101 in the first and the remaining 49 in the second; pops counts
  // on from poll to poll.
  for (int i = 0; i < 150; ++i) buffer->Queue(section, 0x1FFB);
  graph->Poll();
  EXPECT_EQ(buffer->pops, 101);
  graph->Poll();
  EXPECT_EQ(buffer->pops, 150);
}

TEST_F(GraphPoll, ReadsTheSignalOnlyWhenAChannelIsTuned) {
  // 12 is a mark that shows whether a poll wrote the field: it stays while no channel is set and
  // gives way to 77 once the tuner is read.
  graph->signalQuality = 12;
  graph->currentChannel = {};
  graph->Poll();
  EXPECT_EQ(tuner->topologyQueries, 0);
  EXPECT_EQ(graph->signalQuality, 12);
  graph->currentChannel = Request(7, 1, 30);
  graph->Poll();
  EXPECT_EQ(tuner->topologyQueries, 1);
  EXPECT_EQ(graph->signalQuality, 77);
  // No tuner graph: nothing of the tuner side runs.
  graph->tunerState = 0;
  graph->Poll();
  EXPECT_EQ(tuner->topologyQueries, 1);
  // Two and not three: a poll without a tuner graph is not counted.
  EXPECT_EQ(graph->pollCount, 2);
}

// The hooks in the test below capture nothing, so the format they hand out and the calls they
// count are kept in globals, which the loop sets again for each case.
VideoFormat g_nextFormat;
int g_reads = 0, g_places = 0;

TEST_F(GraphPoll, APlayerAloneOnlyFollowsTheVideoSize) {
  g_EngineHooks.readVideoSize = [](CBDAFilterGraph& g) {
    ++g_reads;
    g.videoFormat[0] = g_nextFormat;
    return S_OK;
  };
  g_EngineHooks.placeVideoWindow = [] { ++g_places; };
  // Left in the buffer as bait: without a tuner graph no poll may take it, which the check of pops
  // at the end confirms.
  buffer->Queue({0xC3, 0x30, 0x01, 0x00}, 0x1FFB);
  struct Case {
    const char* name;
    uint8_t player;
    VideoFormat format;
    int reads, places;
  };
  // Starts from the default format and changes aspect and size alone, so no other field can make
  // two cases differ.
  auto format = [](int32_t x, int32_t y, int32_t w, int32_t h) {
    VideoFormat f = kDefaultVideoFormat;
    f.aspectX = x, f.aspectY = y, f.width = w, f.height = h;
    return f;
  };
  // The hook overwrites the engine's format and nothing resets it between cases, so the order of
  // the rows matters: "same size" has to come before the rows that change it, while the engine
  // still holds 16:9 at 704 by 480.
  const Case cases[] = {
      {"no player", 0, format(4, 3, 720, 576), 0, 0},
      {"same size", 3, format(16, 9, 704, 480), 1, 0},
      {"new aspect", 3, format(4, 3, 704, 480), 1, 1},
      {"new height", 3, format(16, 9, 704, 576), 1, 1},
  };
  graph->tunerState = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    graph->playerState = c.player;
    g_nextFormat = c.format;
    g_reads = g_places = 0;
    graph->Poll();
    EXPECT_EQ(g_reads, c.reads);
    EXPECT_EQ(g_places, c.places);
  }
  // Without a tuner graph nothing else of the poll ran.
  EXPECT_EQ(graph->pollCount, 0);
  EXPECT_EQ(buffer->pops, 0);
  EXPECT_TRUE(provider->Log().empty());
  graph->playerState = 0;
}

TEST_F(GraphPoll, ASectionTeachesOnlyTheGraphItCameFrom) {
  auto* other = new CBDAFilterGraph();
  auto* otherBuffer = new CFakePacketBuffer();
  other->packetBuffer = otherBuffer;
  other->tunerState = 16;
  // Each PAT names one PMT PID, 0x100 in the other engine's buffer and 0x200 in this one's. Both
  // engines poll on this thread, so a PID list shared between them would show up as an extra
  // entry.
  otherBuffer->Queue(Pat(1, 0x100), 0);
  buffer->Queue(Pat(2, 0x200), 0);
  other->Poll();
  EXPECT_EQ(PsiPids(*other), std::vector<int>{0x100});
  EXPECT_TRUE(PsiPids(*graph).empty());
  graph->Poll();
  EXPECT_EQ(PsiPids(*graph), std::vector<int>{0x200});
  EXPECT_EQ(PsiPids(*other), std::vector<int>{0x100});
  CBDAFilterGraph::Destroy(other);
}

// Mode changes on the UI thread build and tear down the provider a tune on the graph thread
// uses; the two must never meet.
class TunerSteps : public ModeStepExecutor {
 public:
  explicit TunerSteps(CBDAFilterGraph& graph) : graph_(graph) {}
  // The executor owns the providers: the engine gets a bare pointer in BuildTuner16 and loses it
  // in DestroyTuner without a Release. Keeping them until here lets a test read a provider's
  // counters after its graph is gone.
  ~TunerSteps() {
    for (CFakeNetworkProvider* p : providers) p->Release();
  }
  int CallsWhileRetired() const {
    int n = 0;
    for (CFakeNetworkProvider* p : providers) n += p->callsWhileRetired;
    return n;
  }
  std::vector<CFakeNetworkProvider*> providers;
  HRESULT RunStep(ModeStep step) override {
    switch (step) {
      case ModeStep::BuildTuner16:
        providers.push_back(CFakeNetworkProvider::Create());
        graph_.networkProvider = providers.back();
        graph_.tunerState = 16;
        return S_OK;
      case ModeStep::DestroyTuner:
        // Kept alive but retired: a tune still using it is counted instead of crashing.
        if (!providers.empty()) providers.back()->retired = true;
        graph_.networkProvider = nullptr;
        graph_.tunerState = 0;
        return S_OK;
      default:
        return S_OK;
    }
  }

 private:
  CBDAFilterGraph& graph_;
};

TEST_F(GraphEngine, ATeardownWaitsForTheTuneInProgress) {
  graph->networkProvider->Release();
  graph->networkProvider = nullptr;
  TunerSteps steps(*graph);
  graph->SetModeSteps(&steps);
  ASSERT_EQ(graph->SetMode(16, 0), S_OK);
  CFakeNetworkProvider* live = steps.providers.back();
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  live->selectGate = gate;
  graph->PostTuneRequest(Request(7, 1, 30), true);
  ASSERT_TRUE(WaitUntil([&] { return live->Log().size() == 1; }));  // the reset; the tune waits in SelectChannel
  // SetMode blocks until the tune is over, so it needs a thread of its own; this one has to stay
  // free to open the gate.
  std::thread teardown([&] { graph->SetMode(0, 0); });
  // Gives the teardown time to reach the engine. If it did not wait for the tune, the provider
  // would be retired by now.
  Sleep(100);
  EXPECT_FALSE(live->retired) << "the tuner graph was torn down under a tune";
  SetEvent(gate);
  teardown.join();
  EXPECT_TRUE(live->retired);
  EXPECT_EQ(live->callsWhileRetired, 0);
  EXPECT_EQ(live->Log(), (Log{"Clear", "Select 30 0 1", "Pids 0 0 0x31 0x34 0x31 0"}));
  // steps ends with this test but the engine only in TearDown, so the engine has to let go of it
  // first.
  graph->SetModeSteps(nullptr);
  CloseHandle(gate);
}

// A graph manager whose Stop and GetState answer what a test sets.
class CScriptedControl : public IGraphBuilder, public IMediaControl {
 public:
  HRESULT stopResult = S_OK, stateResult = S_OK;
  OAFilterState state = State_Stopped;
  LONG stateTimeout = -1;

  // Both bases derive from IUnknown, so a cast has to name the one that is meant. A request for
  // IUnknown gets the IGraphBuilder side whichever interface it comes through, as COM tells
  // objects apart by that pointer.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder || riid == IID_IFilterGraph) {
      *ppv = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl) {
      *ppv = static_cast<IMediaControl*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Counts only and deletes nothing at zero, because the tests keep the object on the stack.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  // IMediaControl
  STDMETHODIMP Stop() override { return stopResult; }
  STDMETHODIMP GetState(LONG timeout, OAFilterState* out) override {
    stateTimeout = timeout;
    *out = state;
    return stateResult;
  }
  STDMETHODIMP Run() override { return E_NOTIMPL; }
  STDMETHODIMP Pause() override { return E_NOTIMPL; }
  STDMETHODIMP RenderFile(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP StopWhenReady() override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // IFilterGraph and IGraphBuilder: not used.
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP Abort() override { return E_NOTIMPL; }
  STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }

 private:
  ULONG refs = 1;
};

// Only S_FALSE from Stop leads to a GetState with a wait of 1000 ms; a failed Stop ends the call
// at once. VFW_S_STATE_INTERMEDIATE is a success code, and the state in that row already reads
// stopped, so a mere SUCCEEDED test in StopGraph would answer S_OK where E_FAIL is expected.
TEST(StopGraph, AStopStillUnderWaySucceedsOnceTheGraphIsStoppedWithinASecond) {
  struct Case {
    const char* name;
    HRESULT stop, state;
    OAFilterState reached;
    HRESULT expected;
    LONG waited;  // the GetState time-out, -1 when not asked
  } cases[] = {
      {"stopped at once", S_OK, S_OK, State_Stopped, S_OK, -1},
      {"stopped within the wait", S_FALSE, S_OK, State_Stopped, S_OK, 1000},
      {"still stopping after the wait", S_FALSE, VFW_S_STATE_INTERMEDIATE, State_Stopped, E_FAIL, 1000},
      {"a state other than stopped", S_FALSE, S_OK, State_Paused, E_FAIL, 1000},
      {"the stop failed", E_UNEXPECTED, S_OK, State_Stopped, E_FAIL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, since stateTimeout has to start at -1 again.
    CScriptedControl control;
    control.stopResult = c.stop;
    control.stateResult = c.state;
    control.state = c.reached;
    EXPECT_EQ(StopGraph(&control), c.expected);
    EXPECT_EQ(control.stateTimeout, c.waited);
  }
}

// The steps a mode change ran, each marked "+" when the transition flag was set meanwhile.
class TransitionSteps : public ModeStepExecutor {
 public:
  // The flag is read during the step because it is back at zero by the time the mode change
  // returns.
  HRESULT RunStep(ModeStep step) override {
    seen.push_back(std::string(ModeStepName(step)) + (g_InTransition ? "+" : ""));
    return S_OK;
  }
  Log seen;
};

TEST_F(GraphEngine, RemovingTheTimerThatRecordsEndsTheRecordingInATransition) {
  TransitionSteps steps;
  graph->SetModeSteps(&steps);
  auto* table = new TimerTable();
  InitTimerTable(table);
  table->count = 1;
  InitTimerRecord(&table->records[0]);
  // Ties the timer to this engine as a recording in progress, so that removing the record has to
  // end the recording too.
  table->records[0].RecordingGraph = graph;
  table->records[0].InProgress = 1;
  graph->tunerState = 48;
  graph->playerState = 2;
  graph->recordingCount = 1;
  // Some value other than GUID_NULL, so that the reset can be seen below.
  graph->recordedTimer = GUID{1, 2, 3, {4}};
  ASSERT_EQ(RemoveTimer(table, 0), S_OK);  // through the engine's own hook
  // StopRecord is the only step expected from mode (48, 2): the player in mode 2 gets no step of
  // its own.
  EXPECT_EQ(steps.seen, (Log{"StopRecord+"}));
  EXPECT_EQ(g_InTransition, 0);
  EXPECT_EQ(graph->recordingCount, 0);
  EXPECT_TRUE(IsEqualGUID(graph->recordedTimer, GUID_NULL));
  EXPECT_EQ(table->count, 0);
  delete table;
  graph->SetModeSteps(nullptr);
}

// A step that asks for another mode from inside itself, as a message dispatched by an error
// box's loop does: the graph refuses it and no step of it runs.
class ReenteringSteps : public ModeStepExecutor {
 public:
  explicit ReenteringSteps(CBDAFilterGraph& graph) : graph_(graph) {}
  HRESULT RunStep(ModeStep step) override {
    seen.push_back(ModeStepName(step));
    if (step == ModeStep::BuildTuner16) {
      // The mode is set before the nested call, so the engine already looks like a finished (16,
      // 0). The request for (16, 1) can then be refused only because another change is still under
      // way.
      graph_.tunerState = 16;
      nested = graph_.SetMode(16, 1);
    }
    if (step == ModeStep::BuildPlayerLive) graph_.playerState = 1;
    return S_OK;
  }
  Log seen;
  // Starts as a success, so the refusal that the test looks for can come only from the nested
  // call.
  HRESULT nested = S_OK;

 private:
  CBDAFilterGraph& graph_;
};

TEST_F(GraphEngine, AModeChangeAskedForInsideAnotherIsRefused) {
  graph->networkProvider->Release();
  graph->networkProvider = nullptr;
  ReenteringSteps steps(*graph);
  graph->SetModeSteps(&steps);
  EXPECT_EQ(graph->SetMode(16, 1), S_OK);
  EXPECT_EQ(steps.nested, VFW_E_WRONG_STATE);
  // Each step appears once; a nested change that got through would have added steps of its own.
  EXPECT_EQ(steps.seen, (Log{"BuildTuner(16)", "CheckLiveTuner", "BuildPlayer(live)", "Pids"}));
  // Once it is over, the graph takes changes again.
  EXPECT_EQ(graph->SetMode(16, 1), S_FALSE);
  // No graph was really built, so the modes are set back by hand before TearDown destroys the
  // engine.
  graph->tunerState = graph->playerState = 0;
  graph->SetModeSteps(nullptr);
}

// The graph thread tears the graphs down while the UI thread, waiting for it, dispatches its
// messages: a one-second tick among them must not poll what the teardown releases.
class TeardownSteps : public ModeStepExecutor {
 public:
  TeardownSteps(CBDAFilterGraph& graph, HWND ui) : graph_(graph), ui_(ui) {}
  HRESULT RunStep(ModeStep step) override {
    if (step == ModeStep::DestroyTuner) {
      // A message sent to another thread's window returns only when that thread has handled it, so
      // this step ends only if Shutdown lets sent messages in while it waits. tunerState is
      // cleared afterwards so that the tick still meets mode 16 and is not turned away by the mode
      // alone.
      SendMessageW(ui_, WM_TIMER, 1, 0);  // the UI thread answers it from inside Shutdown
      graph_.tunerState = 0;
    }
    return S_OK;
  }

 private:
  CBDAFilterGraph& graph_;
  HWND ui_;
};

CBDAFilterGraph* g_polled = nullptr;
LRESULT CALLBACK PollOnTick(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null g_polled turns the tick off, which the test does before the engine is destroyed.
  if (message == WM_TIMER && g_polled) g_polled->PollNow();
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(GraphPoll, AGraphBeingShutDownIsNotPolled) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PollOnTick;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillonPollOnTick";
  RegisterClassW(&wc);
  HWND ui = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(ui, nullptr);
  TeardownSteps steps(*graph, ui);
  graph->SetModeSteps(&steps);
  graph->tunerState = 16;
  buffer->Queue(Pat(1, 0x100), 0);
  g_polled = graph;
  // Sent from the window's own thread, the message calls the window procedure directly, so the
  // poll is over when this returns.
  SendMessageW(ui, WM_TIMER, 1, 0);  // a tick before: the poll reads the graph
  EXPECT_EQ(graph->pollCount, 1);
  EXPECT_EQ(buffer->pops, 1);
  // Bait for the tick that arrives during the shutdown: a poll at that moment would take this
  // section and raise pops to 2.
  buffer->Queue(Pat(2, 0x200), 0);
  buffer->AddRef();  // the shutdown releases the graph's reference
  ASSERT_TRUE(graph->Shutdown());
  EXPECT_EQ(graph->pollCount, 1) << "polled while its thread tore it down";
  EXPECT_EQ(buffer->pops, 1);
  buffer->Release();
  g_polled = nullptr;
  DestroyWindow(ui);
  UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

int g_statusClosed = 0;
std::vector<int> g_viewModes;

TEST_F(GraphEngine, GoingToTheBackgroundStopsThePlayerInATransition) {
  auto* manager = new TunerManager();
  InitTunerManager(manager);
  g_tunerManager = manager;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillonBackgroundStandIn";
  RegisterClassW(&wc);
  HWND main = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  manager->mainWindow = reinterpret_cast<HWND__*>(main);
  g_EngineHooks.closeStatusDisplay = [] { ++g_statusClosed; };
  g_EngineHooks.setViewMode = [](uint8_t mode) { g_viewModes.push_back(mode); };
  // Mode 32 loses its tuner graph together with the player, while 48 keeps it. In each row the
  // window is hidden, the status display is closed once and view mode 0 is set, even in the last
  // one, where no step runs.
  struct Case {
    uint8_t tuner, player;
    Log steps;
  } cases[] = {
      {32, 2, {"StopPlayer+", "DestroyPlayer+", "StopTuner+", "DestroyTuner+"}},
      {48, 2, {"StopPlayer+", "DestroyPlayer+"}},  // the recording goes on
      {0, 3, {"StopPlayer+", "DestroyPlayer+"}},
      {16, 0, {}},  // no player: the mode stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.tuner) << "," << int(c.player));
    TransitionSteps steps;
    graph->SetModeSteps(&steps);
    graph->tunerState = c.tuner;
    graph->playerState = c.player;
    g_statusClosed = 0;
    g_viewModes.clear();
    // The case before has hidden the window, so the style bit is set directly to let each case
    // start with a window that counts as visible.
    SetWindowLongPtrW(main, GWL_STYLE, GetWindowLongPtrW(main, GWL_STYLE) | WS_VISIBLE);
    EXPECT_EQ(graph->GoToBackground(), S_OK);
    EXPECT_EQ(GetWindowLongPtrW(main, GWL_STYLE) & WS_VISIBLE, 0) << "the main window stays shown";
    EXPECT_EQ(steps.seen, c.steps);
    EXPECT_EQ(g_statusClosed, 1);
    EXPECT_EQ(g_viewModes, std::vector<int>{0});
    EXPECT_EQ(g_InTransition, 0);
  }
  graph->SetModeSteps(nullptr);
  // The steps were only logged and changed no mode, so both are set back by hand.
  graph->tunerState = graph->playerState = 0;
  DestroyWindow(main);
  // TearDown has yet to destroy the engine, which must not find a pointer to a deleted manager.
  g_tunerManager = nullptr;
  delete manager;
}

TEST_F(GraphEngine, AScanTunesItsPhysicalChannelWithTheOptionsMapAndModulation) {
  auto* manager = new TunerManager();
  InitTunerManager(manager);
  // Both values differ from the defaults in Request, so the log shows that they come from the
  // options. The channel is 0x123 & 0xFF = 35, which gives "Select 35 2 4".
  manager->options.ChannelMap = 2;
  manager->options.Modulation = 4;
  g_tunerManager = manager;
  graph->currentChannel = Request(9, 9, 9);
  graph->scanChannel = 0x123;  // its low byte is the physical channel
  graph->TuneCurrentPhysicalChannel();
  ASSERT_TRUE(WaitForTunes(*graph));
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 2; }));
  // No channel has the key: the PIDs come from program 0xFFFF.
  EXPECT_EQ(Calls(), (Log{"Select 35 2 4", "Pids 0 0 0x100011 0x100014 0x100011 0"}));
  EXPECT_EQ(graph->currentChannel.key, ChannelKey::Make(9, 9, 9)) << "a scan tune is not remembered";
  g_tunerManager = nullptr;
  delete manager;
}

// Lets the seekToLive hook, which captures nothing, write into the provider's log, so that its
// place among the calls of a tune can be checked.
CFakeNetworkProvider* g_notes = nullptr;

TEST_F(GraphEngine, TuningJumpsATimeShiftedPlayerToLiveFirst) {
  g_notes = provider;
  g_EngineHooks.seekToLive = [](CBDAFilterGraph&) {
    g_notes->Note("SeekToLive");
    return S_OK;
  };
  // Player mode 2 seeks in run state 1 as well as 2, while player mode 3 in run state 1 does not.
  // The seek is expected ahead of "Clear", before the tune makes its first call on the provider.
  struct Case {
    uint8_t player, runState;
    bool seeks;
  } cases[] = {{2, 1, true}, {2, 2, true}, {3, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << int(c.player) << " run state " << int(c.runState));
    graph->playerState = c.player;
    graph->playerRunState = c.runState;
    provider->ClearLog();
    EXPECT_EQ(graph->TuneChannel(Request(7, 1, 30)), S_OK);
    Log expected = {"Clear", "Select 30 0 1", "Pids 0 0 0x31 0x34 0x31 0"};
    if (c.seeks) expected.insert(expected.begin(), "SeekToLive");
    EXPECT_EQ(provider->Log(), expected);
  }
  graph->playerState = graph->playerRunState = 0;
}

TEST_F(GraphEngine, StopGraphWaitsForTheStoppedState) {
  // Null is answered with E_POINTER by both functions. The rest of the test runs a real graph
  // manager with the provider as its only filter.
  EXPECT_EQ(StopGraph(nullptr), E_POINTER);
  EXPECT_EQ(RunGraph(nullptr), E_POINTER);
  CTestGraph g;
  ASSERT_HRESULT_SUCCEEDED(g.Init());
  ASSERT_HRESULT_SUCCEEDED(g.Add(provider, L"provider"));
  ASSERT_EQ(RunGraph(g.Graph()), S_OK);
  EXPECT_EQ(StopGraph(g.Graph()), S_OK);
  g.Teardown();
}

}  // namespace

namespace {

std::vector<TunerEntry> g_present;
// Hands out a copy of g_present, so a test chooses the devices by filling that list before it
// calls CreateTunerGraphs.
std::vector<TunerEntry> PresentTuners() { return g_present; }

TunerEntry Entry(const char16_t* name, const char16_t* display) {
  // The entry starts zeroed and the loops write at most 127 and 255 characters, so a longer name
  // is cut and the ending zero is there without being written.
  TunerEntry e = {};
  for (size_t i = 0; name[i] && i < 127; ++i) e.FriendlyName[i] = name[i];
  for (size_t i = 0; display[i] && i < 255; ++i) e.DisplayName[i] = display[i];
  return e;
}

class TunerGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = new TunerManager();
    InitTunerManager(manager);
    SetPresentTunerSource(PresentTuners);
  }
  void TearDown() override {
    // This also runs after a test that has destroyed the graphs itself, so a second call has to
    // bear entries that are already null.
    DestroyTunerGraphs(*manager);
    delete manager;
    SetPresentTunerSource(nullptr);
    g_present.clear();
  }
  ComScope com;
  TunerManager* manager = nullptr;
};

TEST_F(TunerGraphs, OneEngineForEachConfiguredTunerThatIsPresent) {
  g_present = {Entry(u"Card A", u"@device:a"), Entry(u"Card B", u"@device:b")};
  // The second tuner is not present, so it gets no engine and leaves no gap: the third becomes T2.
  // That one is matched by its display name, since "Card B again" is not the present device's
  // friendly name, and its engine carries the configured name.
  manager->tuners[0] = Entry(u"Card B", u"@device:b");
  manager->tuners[1] = Entry(u"Missing", u"@device:x");
  manager->tuners[2] = Entry(u"Card B again", u"@device:b");
  manager->tunerCount = 3;
  manager->options.LastChannel = Request(7, 1, 30);
  CreateTunerGraphs(*manager);
  ASSERT_EQ(manager->graphCount, 2u);
  EXPECT_STREQ(manager->graphs[0]->graphName, "T1");
  EXPECT_STREQ(manager->graphs[1]->graphName, "T2");
  EXPECT_STREQ(manager->graphs[0]->friendlyName, L"Card B");
  EXPECT_STREQ(manager->graphs[1]->friendlyName, L"Card B again");
  EXPECT_EQ(manager->graphs[1]->currentChannel.key, ChannelKey::Make(7, 1, 30));
  DestroyTunerGraphs(*manager);
  EXPECT_EQ(manager->graphs[0], nullptr);
  EXPECT_EQ(manager->graphCount, 2u);  // the count stays

  g_present.clear();
  // The count starts over with each creation: with no device present, the 2 left from before
  // becomes 0.
  CreateTunerGraphs(*manager);
  EXPECT_EQ(manager->graphCount, 0u);
}

TEST_F(TunerGraphs, NeverMoreThanSixteen) {
  // Two present devices with one name and sixteen configured tuners naming it: 32 matches.
  g_present = {Entry(u"Twin", u"@device:t"), Entry(u"Twin", u"@device:t")};
  // Each entry matches both devices, so creation has to stop by itself at kMaxTuners, half-way
  // through the matches.
  for (uint32_t i = 0; i < kMaxTuners; ++i) manager->tuners[i] = Entry(u"Twin", u"@device:t");
  manager->tunerCount = kMaxTuners;
  CreateTunerGraphs(*manager);
  EXPECT_EQ(manager->graphCount, kMaxTuners);
}

int g_videoSizeReads = 0, g_placements = 0, g_statusShown = 0, g_completions = 0, g_stateReads = 0;
HRESULT ReadVideoSize(CBDAFilterGraph& graph) {
  ++g_videoSizeReads;
  graph.videoFormat[0] = kDefaultVideoFormat;
  graph.videoFormat[0].aspectX = 4, graph.videoFormat[0].aspectY = 3, graph.videoFormat[0].width = 720;
  return S_OK;
}
void PlaceVideoWindow() { ++g_placements; }
void ShowStatusOsd() { ++g_statusShown; }

std::vector<WPARAM> g_commands;
LRESULT CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_commands.push_back(wp);
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(TunerGraphs, PlayerGraphEventsAreTakenAndAnswered) {
  g_present = {Entry(u"Card", u"@device:c")};
  manager->tuners[0] = g_present[0];
  manager->tunerCount = 1;
  CreateTunerGraphs(*manager);
  ASSERT_EQ(manager->graphCount, 1u);
  g_tunerManager = manager;
  CBDAFilterGraph* graph = manager->graphs[0];
  EXPECT_EQ(HandleSourceGraphEvents(), 0);  // no player graph yet

  WNDCLASSW wc = {};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuillonMainStandIn";
  RegisterClassW(&wc);
  HWND main = CreateWindowW(L"QuillonMainStandIn", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  manager->mainWindow = reinterpret_cast<HWND__*>(main);
  g_EngineHooks.readVideoSize = ReadVideoSize;
  g_EngineHooks.placeVideoWindow = PlaceVideoWindow;
  g_EngineHooks.showStatusOsd = ShowStatusOsd;

  CTestGraph player;
  ASSERT_HRESULT_SUCCEEDED(player.Init());
  graph->playerGraph = player.Graph();
  graph->playerGraph->AddRef();
  IMediaEventSink* sink = nullptr;
  ASSERT_HRESULT_SUCCEEDED(graph->playerGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)));
  // Queues all the codes first and calls the handler once, so that one call is expected to empty
  // the event queue.
  auto notifyAll = [&](std::initializer_list<long> codes) {
    for (long code : codes) sink->Notify(code, 0, 0);
    HandleSourceGraphEvents();
  };
  graph->playerRunState = 2;  // running: stale content changes nothing
  notifyAll({EC_VIDEO_SIZE_CHANGED, 806, 809, 808});
  EXPECT_EQ(g_videoSizeReads, 1);
  EXPECT_EQ(g_placements, 1);
  EXPECT_EQ(g_statusShown, 1);
  EXPECT_TRUE(g_commands.empty());
  graph->playerRunState = 1;  // paused: play at rate 1, then the status
  notifyAll({809});
  // The check follows the handler with no message loop in this test, so both commands must have
  // reached the window before the handler returned. Play has to come before the rate.
  EXPECT_EQ(g_commands, (std::vector<WPARAM>{kCommandPlay, kCommandRateOne}));
  EXPECT_EQ(g_statusShown, 2);
  notifyAll({0x8065, 0x7001});  // unknown codes: nothing
  EXPECT_EQ(g_statusShown, 2);
  // The end of a recording reaches the playback-complete step (the graph's own counting of
  // renderers is off: this graph has none).
  g_EngineHooks.onPlaybackComplete = [](CBDAFilterGraph&) {
    ++g_completions;
    return S_OK;
  };
  IMediaEvent* events = nullptr;
  ASSERT_HRESULT_SUCCEEDED(graph->playerGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
  events->CancelDefaultHandling(EC_COMPLETE);
  events->Release();
  notifyAll({EC_COMPLETE});
  EXPECT_EQ(g_completions, 1);

  // The sink and the engine's reference are given back before Teardown, and the pointer is cleared
  // so that DestroyTunerGraphs does not release the graph again.
  sink->Release();
  graph->playerGraph->Release();
  graph->playerGraph = nullptr;
  player.Teardown();
  DestroyWindow(main);
  manager->mainWindow = nullptr;
  g_tunerManager = nullptr;
  // The TearDown of this fixture does not reset the hooks, so the test has to; later tests would
  // otherwise still call the functions set here.
  g_EngineHooks = {};
}

TEST_F(TunerGraphs, TunerGraphEventsAreTakenAndAnswered) {
  g_present = {Entry(u"Card", u"@device:c")};
  manager->tuners[0] = g_present[0];
  manager->tunerCount = 1;
  CreateTunerGraphs(*manager);
  g_tunerManager = manager;
  CBDAFilterGraph* graph = manager->graphs[0];
  EXPECT_EQ(HandleSinkGraphEvents(), 0);  // no tuner graph yet
  g_videoSizeReads = g_placements = g_statusShown = g_stateReads = 0;
  g_EngineHooks.readVideoSize = ReadVideoSize;
  g_EngineHooks.placeVideoWindow = PlaceVideoWindow;
  g_EngineHooks.showStatusOsd = ShowStatusOsd;
  // Answers state 2 at rate 1.0 with no change under way. The counter shows that, of the events in
  // the table, only EC_COMPLETE makes the engine ask for it.
  g_EngineHooks.getPlaybackState = [](CBDAFilterGraph&, int* state, double* rate, bool* transitioning) {
    ++g_stateReads;
    *state = 2;
    *rate = 1.0;
    *transitioning = false;
    return S_OK;
  };

  CTestGraph tuner;
  ASSERT_HRESULT_SUCCEEDED(tuner.Init());
  graph->tunerGraph = tuner.Graph();
  graph->tunerGraph->AddRef();
  IMediaEventSink* sink = nullptr;
  ASSERT_HRESULT_SUCCEEDED(graph->tunerGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)));
  IMediaEvent* events = nullptr;
  ASSERT_HRESULT_SUCCEEDED(graph->tunerGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
  // The graph manager normally holds EC_COMPLETE back until its renderers have reported the end.
  // With that handling cancelled, the event sent below reaches the engine as it is.
  events->CancelDefaultHandling(EC_COMPLETE);
  events->Release();
  // The picture-size and render-device rows both go through ReadVideoSize, which answers the same
  // format each time, yet both expect a placement. These events place the window without needing a
  // changed size, unlike the poll.
  struct Case {
    const char* name;
    long code;
    int stateReads, sizeReads, placements, status;
  } cases[] = {
      {"the live chain ended", EC_COMPLETE, 1, 0, 0, 1},
      {"a new picture size", EC_VIDEO_SIZE_CHANGED, 0, 1, 1, 0},
      {"a new render device", EC_VMR_RENDERDEVICE_SET, 0, 1, 1, 0},
      {"a new rate", 813, 0, 0, 0, 1},
      {"anything else", 806, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to zero for each row, so that the numbers in the table are those of a single event.
    g_videoSizeReads = g_placements = g_statusShown = g_stateReads = 0;
    sink->Notify(c.code, 0, 0);
    HandleSinkGraphEvents();
    EXPECT_EQ(g_stateReads, c.stateReads);
    EXPECT_EQ(g_videoSizeReads, c.sizeReads);
    EXPECT_EQ(g_placements, c.placements);
    EXPECT_EQ(g_statusShown, c.status);
  }
  sink->Release();
  graph->tunerGraph->Release();
  graph->tunerGraph = nullptr;
  tuner.Teardown();
  g_tunerManager = nullptr;
  g_EngineHooks = {};
}

TEST_F(TunerGraphs, ANewPlayerGraphReplacesAndReleasesTheOldOne) {
  g_present = {Entry(u"Card", u"@device:c")};
  manager->tuners[0] = g_present[0];
  manager->tunerCount = 1;
  CreateTunerGraphs(*manager);
  CBDAFilterGraph* graph = manager->graphs[0];
  IGraphBuilder* old = nullptr;
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                            reinterpret_cast<void**>(&old)));
  // One reference stays with the test and one goes to the engine, so the object outlives the
  // engine's release and its count can still be read.
  old->AddRef();
  graph->playerGraph = old;
  // The mode is set by hand with no tuner graph behind it, so that the change concerns the player
  // alone. It goes back to 0 at the end, before the fixture destroys the engine.
  graph->tunerState = 32;
  // (32, 0) to (32, 2): NewPlayer replaces the old player graph, then BuildPlayer(2), which
  // nothing provides here, fails: the new graph is released too and E_FAIL answered.
  EXPECT_EQ(graph->SetMode(32, 2), E_FAIL);
  EXPECT_EQ(graph->playerGraph, nullptr);
  EXPECT_EQ(old->AddRef(), 2u);  // ours and this one: the engine let go of its reference
  old->Release();
  old->Release();
  graph->tunerState = 0;
}

}  // namespace
