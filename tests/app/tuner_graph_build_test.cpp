// The tuner graph built and torn down in Wine graphs with the registered BDA tuner double, the
// application's own filters and the stream buffer engine doubles: each tuner state and the
// chains behind it, and a failure injected at every step of the builds, each of which must leave
// the graph as it was: no filter in it, no slot filled, no reference left.
#include <windows.h>
#include <dshow.h>
#include <uuids.h>

#include <functional>
#include <string>

#include "app/device_enum.h"
#include "app/filter_slots.h"
#include "app/graph_hooks.h"
#include "app/own_filters.h"
#include "app/tuner_graphs.h"
#include "dshow/base_object.h"
#include "dshow/sdk/interface_ids.h"
#include "dshow/sdk/stream_buffer.h"
#include "filters/inetwork_provider.h"
#include "tests/app/graph_test_support.h"
#include "tests/app/tuner_double_fixture.h"
#include "tests/doubles/double_switches.h"
#include "tests/doubles/faulty_graph.h"
#include "tests/doubles/tuner_double_api.h"
#include "tests/doubles/tuner_double_registration.h"

namespace {

using namespace graph_test;

// Tells whether a COM server module has no live objects left. A module that isn't loaded counts as
// idle, a loaded one is asked through its DllCanUnloadNow, and one without that export counts as
// busy, so a wrong module fails the check instead of passing it silently.
bool ModuleIdle(const wchar_t* module) {
  HMODULE library = GetModuleHandleW(module);
  // GetModuleHandleW takes no reference on the module, so asking does not itself keep the library
  // loaded and nothing has to be freed.
  if (!library) return true;
  auto canUnload =
      reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
  return canUnload && canUnload() == S_OK;
}

class TunerGraph : public TunerDoubleFixture {
 protected:
  // The base set-up must come first, because it creates the engine and finds the tuner double. Its
  // ASSERTs return only from the base function, hence the HasFatalFailure test before anything
  // here touches the engine.
  void SetUp() override {
    TunerDoubleFixture::SetUp();
    if (HasFatalFailure()) return;
    g_OwnFilters = DefaultOwnFilters();
    folder = TempFolderPath(L"quillon tuner graph");
    EmptyFolder(folder);
    SetPath(manager.options.BufferFolder, folder);
    // Format 1 makes a build for target 32 use the stream buffer engine's sink, and 0 the
    // application's own. A test that wants the other one changes this before it builds.
    manager.options.TimeShiftFormat = 1;
    // Every tune locks and streams the fixture: MPEG-2 video on PID 0x100, AC-3 on 0x101.
    StreamFixture("demux/av.ts");
    // The baseline is taken last, so that objects made by the set-up itself are not counted as
    // leftovers of a build.
    objectsBefore = CBaseObject::ObjectsActive();
  }
  // Cleans up after a test that an ASSERT ended early as well as after one that finished. The
  // player goes first, since in the live view its filters sit in the tuner graph, and the tuner
  // graph is stopped before it is destroyed.
  void TearDown() override {
    if (graph->playerState) graph->DestroyPlayerGraph();
    if (graph->tunerGraph) {
      StopGraph(graph->tunerGraph);
      graph->DestroyTunerGraph();
    }
    // Environment variables belong to the whole process, so a switch left set would make builds in
    // later tests fail.
    SetEnvironmentVariableW(kRefuseVariable, nullptr);
    SetEnvironmentVariableW(kFailVariable, nullptr);
    StreamFixture(nullptr);
    g_OwnFilters = DefaultOwnFilters();
    GraphFixture::TearDown();
    // The folder is emptied after the graphs are gone, when their filters no longer hold buffer
    // files open.
    EmptyFolder(folder);
  }

  // Nothing of a failed build is left: the graph object is empty and every field is clear.
  void ExpectNothingBuilt(const std::string& what) {
    // The label names the build being checked. The checks are shared by loops over many failures,
    // and without it a failed line would not show which step caused it.
    SCOPED_TRACE(what);
    // Callers come here both with the empty graph object still in place, after a failed build, and
    // with a null one, after DestroyTunerGraph.
    EXPECT_TRUE(FilterNames(graph->tunerGraph).empty());
    EXPECT_EQ(graph->tunerState, 0);
    EXPECT_EQ(graph->networkProvider, nullptr);
    EXPECT_EQ(graph->smartTee, nullptr);
    EXPECT_EQ(graph->sectionBuffer, nullptr);
    EXPECT_EQ(graph->packetBuffer, nullptr);
    EXPECT_EQ(graph->tunerChainLength, 0);
    for (IBaseFilter* f : graph->tunerChain) EXPECT_EQ(f, nullptr);
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) EXPECT_EQ(graph->filterSlots[slot], nullptr) << slot;
    EXPECT_EQ(graph->registryKey, nullptr);
  }
  // After the graph object is gone too, no filter of the build is alive.
  void ExpectNoReferenceLeft() {
    // This counter is compared with the baseline from SetUp. The two double libraries are asked
    // separately, through their own unload functions. The tuner graph must be destroyed before
    // this is called, because the graph object would still hold what was built.
    EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore);
    EXPECT_TRUE(ModuleIdle(L"PlatformDoubles.dll"));
    EXPECT_TRUE(ModuleIdle(L"QuillonTunerDouble.dll"));
  }

  // The time-shifted view: the tuner graph tuned and running, the player graph playing its
  // buffer as it grows; then both torn down, leaving nothing.
  void PlayTheBufferAndTearDown() {
    TuneFixture();
    ASSERT_EQ(RunGraph(graph->tunerGraph), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->playerGraph)),
              S_OK);
    // Player state 2 reads the buffer by its path in a graph of its own, unlike state 1, which
    // extends the tuner graph and gets a null path.
    ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 2, graph->bufferPath), S_OK)
        << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_TRUE(RunUntilPictures(graph->playerGraph, 10));
    // The reader stops before the writer, and the player graph is likewise destroyed before the
    // tuner graph.
    StopGraph(graph->playerGraph);
    StopGraph(graph->tunerGraph);
    EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
    EXPECT_EQ(graph->DestroyTunerGraph(), S_OK);
    ExpectNothingBuilt("destroyed");
    ExpectNoReferenceLeft();
  }

  std::wstring folder;
  LONG objectsBefore = 0;
};

// Target 16 is built in two stages: the tuner build connects demux pin 1 to the section buffer,
// then the player build adds the video and audio chains on pins 2 and 3 of the same graph.
TEST_F(TunerGraph, TheLiveGraphCarriesTheStreamToTheLiveChain) {
  ASSERT_EQ(graph->BuildTunerGraph(16), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(graph->tunerState, 16);
  // A borrowed pointer without a reference of its own, so it must not be used after
  // DestroyTunerGraph.
  IGraphBuilder* g = graph->tunerGraph;
  // The names are compared in character order, not in the order the filters were added.
  EXPECT_EQ(FilterNames(g), (std::vector<std::wstring>{L"Demux", kTunerDoubleName, L"Tolvane Works Network Provider",
                                                       L"Tolvane Works Section Buffer"}));
  EXPECT_EQ(graph->tunerChainLength, 1);  // no receiver component
  EXPECT_EQ(PeerOf(graph->networkProvider, L"Antenna Out"), kTunerDoubleName);
  EXPECT_EQ(PeerOf(SlotFilter(*graph, kSlotDemux), L"1"), L"Tolvane Works Section Buffer");
  EXPECT_NE(graph->packetBuffer, nullptr);

  ASSERT_EQ(graph->BuildPlayerGraph(g, 1, nullptr), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(PeerOf(SlotFilter(*graph, kSlotDemux), L"2"), L"Video Tee");
  EXPECT_EQ(PeerOf(SlotFilter(*graph, kSlotDemux), L"3"), kTestAudioDecoderName);
  TuneFixture();
  EXPECT_TRUE(RunUntilPictures(g, 10));
  StopGraph(g);
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  EXPECT_EQ(graph->DestroyTunerGraph(), S_OK);
  EXPECT_EQ(graph->tunerGraph, nullptr);
  ExpectNothingBuilt("destroyed");
  ExpectNoReferenceLeft();
}

// Target 32 puts a tee behind the tuner that feeds both the "TS Sink" and the demux. Video reaches
// the stream buffer sink through the analyzer, while audio and text go to it directly.
TEST_F(TunerGraph, TheTimeShiftGraphFeedsTheStreamBufferThatThePlayerReads) {
  ASSERT_EQ(graph->BuildTunerGraph(32), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_EQ(graph->timeShiftSinkKind, 1);
  IGraphBuilder* g = graph->tunerGraph;
  // Character order puts "TS Sink" before "Text Source", because upper-case 'S' sorts before
  // lower-case 'e'.
  EXPECT_EQ(FilterNames(g), (std::vector<std::wstring>{L"Demux", kTunerDoubleName, L"SB Sink", L"Smart Tee", L"TS Sink",
                                                       L"Text Source", L"Tolvane Works Network Provider",
                                                       L"Tolvane Works Section Buffer", L"Video Analyzer"}));
  IBaseFilter* demux = SlotFilter(*graph, kSlotDemux);
  EXPECT_EQ(PeerOf(graph->tunerChain[0], L"MPEG-2 Transport"), L"Smart Tee");
  EXPECT_EQ(PeerOf(SlotFilter(*graph, kSlotStreamSink), L"Input"), L"Smart Tee");
  EXPECT_EQ(PeerOf(demux, L"MPEG-2 Stream"), L"Smart Tee");
  EXPECT_EQ(PeerOf(demux, L"1"), L"Tolvane Works Section Buffer");
  EXPECT_EQ(PeerOf(demux, L"2"), L"Video Analyzer");
  EXPECT_EQ(PeerOf(demux, L"3"), L"SB Sink");
  EXPECT_EQ(PeerOf(SlotFilter(*graph, kSlotVideoAnalyzer), L"Output"), L"SB Sink");
  EXPECT_EQ(PeerOf(SlotFilter(*graph, kSlotTextSource), L"Out"), L"SB Sink");
  // SetUp emptied the folder, so the first stub number, 00, is free. A leftover stub file would
  // shift the number and fail this line.
  EXPECT_EQ(std::wstring(graph->bufferPath), folder + L"\\dvr-ms stub 00.tmp");

  // The live time-shifted view: the player graph plays the buffer as it grows.
  PlayTheBufferAndTearDown();
}

TEST_F(TunerGraph, TheOwnTimeShiftSinkKeepsTheRingThePlayerReads) {
  // Overrides the format chosen in SetUp. It has to be set before the build, which picks the sink
  // kind from it.
  manager.options.TimeShiftFormat = 0;
  ASSERT_EQ(graph->BuildTunerGraph(32), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(graph->timeShiftSinkKind, 0);
  IGraphBuilder* g = graph->tunerGraph;
  EXPECT_EQ(FilterNames(g),
            (std::vector<std::wstring>{L"Demux", kTunerDoubleName, L"Smart Tee", L"TS Sink", L"Text Source",
                                       L"Time Shift Sink", L"Tolvane Works Network Provider",
                                       L"Tolvane Works Section Buffer", L"Video Analyzer"}));
  IBaseFilter* sink = SlotFilter(*graph, kSlotTimeShiftSink);
  EXPECT_EQ(PeerOf(sink, L"Video"), L"Video Analyzer");
  EXPECT_EQ(PeerOf(sink, L"Audio"), L"Demux");
  EXPECT_EQ(PeerOf(sink, L"Text"), L"Text Source");
  // Only the last four characters are compared, because the rest of the list's name is newly
  // generated for each build.
  EXPECT_EQ(std::wstring(graph->bufferPath).substr(std::wstring(graph->bufferPath).size() - 4), L".lst");
  PlayTheBufferAndTearDown();
}

TEST_F(TunerGraph, TheEnginesAreMadeForTheConfiguredTunersPresent) {
  // The configured tuner double, and a configured tuner that is not in the machine.
  InstallGraphHooks();
  // A manager separate from the fixture's, so that the engines made here don't mix with the one
  // under test elsewhere.
  TunerManager configured;
  InitTunerManager(&configured);
  // The whole 256-character field is copied one unit at a time, terminator included, because
  // source and target use different character types.
  for (size_t k = 0; k < 256; ++k) configured.tuners[0].DisplayName[k] = char16_t(graph->displayName[k]);
  SetName(configured.tuners[1].DisplayName, u"@device:pnp:\\\\?\\no#such#tuner");
  configured.tunerCount = 2;
  CreateTunerGraphs(configured);
  // Two tuners are configured but one is present, so one engine is made: the absent tuner is
  // skipped and does not fail the call.
  EXPECT_EQ(configured.graphCount, 1u);
  ASSERT_NE(configured.graphs[0], nullptr);
  EXPECT_STREQ(configured.graphs[0]->displayName, graph->displayName);
  DestroyTunerGraphs(configured);
}

// A failure injected at every AddFilter and every connection of a build: the k-th step of each
// kind fails in its own build. An empty list of boxes: the step reports to the trace only (the
// tuner's); "built": a step whose result is not tested (the analyzer's connections).
struct Injection {
  const char* kind;
  uint8_t target;
  // Sets the fault on a fresh graph: the k-th call of this kind, counted from 1, is to fail.
  std::function<void(CFaultyGraph&, int)> arm;
  std::vector<std::vector<std::string>> boxes;  // by k
};

// A marker compared by value with a row of the table. It differs from an empty row, which means
// that the build fails without showing a box.
const std::vector<std::string> kBuilt = {"built"};

TEST_F(TunerGraph, AFailureAtAnyStepOfABuildLeavesTheGraphAsItWas) {
  auto addFilter = [](CFaultyGraph& g, int k) { g.failAddFilterAt = k; };
  auto connect = [](CFaultyGraph& g, int k) { g.failConnectPairAt = k; };
  // Rows follow the order in which the build takes its steps. For AddFilter at target 32, k = 5 is
  // the demux, whose failure shows two boxes: one for the step and one for the build that gave up.
  // Adding, removing or reordering a step in the build means changing the rows here.
  const Injection injections[] = {
      {"AddFilter",
       16,
       addFilter,
       {{"Can't add network provider filter to graph. Error: E_FAIL"},
        {},
        {"Unable to add demultiplexer filter to graph\n", "Can not load demux\n"},
        {"Can't add Section Buffer to graph. Error: E_FAIL\n", "Can not load TIF"}}},
      {"ConnectDirect",
       16,
       connect,
       {{},
        {"Can not connect demux to tuner"},
        {"Can't connect Section Buffer to Demux.  Error: E_FAIL", "Can not load TIF"}}},
      {"AddFilter",
       32,
       addFilter,
       {{"Can't add network provider filter to graph. Error: E_FAIL"},
        {},
        {"Unable to add tee filter to graph\n"},
        {"Unable to add sink filter to graph\n"},
        {"Unable to add demultiplexer filter to graph\n", "Cannot load demux\n"},
        {"Can't add Section Buffer to graph. Error: E_FAIL\n", "Cannot load TIF"},
        {"Can not add text source filter to graph. Error: E_FAIL"},
        {"Can't add video analyzer filter graph. Error E_FAIL"},
        {"can't add stream buffer sink filter to graph. Error E_FAIL"}}},
      {"ConnectDirect",
       32,
       connect,
       {{},
        {"Cannot connect tee to tuner component"},
        {"Cannot connect sink to tee\n"},
        {"Cannot connect demux to tuner"},
        {"Can't connect Section Buffer to Demux.  Error: E_FAIL", "Cannot load TIF"},
        kBuilt,
        kBuilt,
        kBuilt,
        {"Can not connect stream buffer sink to text source filter. Error: E_FAIL"}}},
  };
  for (const Injection& injection : injections) {
    // There is no fixed upper bound: k grows until a build finishes without reaching the fault.
    // With four AddFilter calls at target 16, k = 1 to 4 are injected, k = 5 builds fully and ends
    // the loop, and k - 1 = 4 is the number of steps.
    int k = 1;
    for (;; ++k) {
      std::string what =
          std::string(injection.kind) + " " + std::to_string(k) + " for " + std::to_string(injection.target);
      CFaultyGraph* faulty = CFaultyGraph::Create();
      ASSERT_NE(faulty, nullptr);
      // The engine takes over the reference from Create, and DestroyTunerGraph below gives it up.
      graph->tunerGraph = faulty;  // the build reuses an existing graph object
      injection.arm(*faulty, k);
      Boxes().clear();
      HRESULT hr = graph->BuildTunerGraph(injection.target);
      // Copied now because the graph object may no longer exist after DestroyTunerGraph, while the
      // loop's end still depends on the value.
      const bool injected = faulty->injected;
      if (injected) {
        // A step without a row stops the test here instead of reading past the end of the table.
        ASSERT_LE(size_t(k), injection.boxes.size()) << what;
        const std::vector<std::string>& expected = injection.boxes[size_t(k) - 1];
        if (expected == kBuilt) {
          EXPECT_EQ(hr, S_OK) << what;
          EXPECT_EQ(graph->tunerState, injection.target) << what;
        } else {
          EXPECT_EQ(hr, E_FAIL) << what;
          EXPECT_EQ(Boxes(), expected) << what;
          // A failed build keeps the graph object it was given and only empties it.
          EXPECT_EQ(graph->tunerGraph, faulty) << what;
          ExpectNothingBuilt(what);
        }
      } else {
        EXPECT_EQ(hr, S_OK) << what;
      }
      graph->DestroyTunerGraph();
      EXPECT_EQ(graph->tunerGraph, nullptr);
      ExpectNoReferenceLeft();
      if (!injected) break;  // every step of this kind was tried
    }
    // The count must match exactly. This also catches a build with fewer steps than rows, which
    // the check inside the loop can't see.
    EXPECT_EQ(size_t(k - 1), injection.boxes.size()) << injection.kind << " steps for " << int(injection.target);
  }
}

TEST_F(TunerGraph, AFilterThatCannotBeMadeLeavesTheGraphAsItWas) {
  // Creation functions that fail, one at a time.
  LPFNNewCOMObject OwnFilterFactories::*own[] = {&OwnFilterFactories::networkProvider, &OwnFilterFactories::tee,
                                                 &OwnFilterFactories::streamSink,      &OwnFilterFactories::demux,
                                                 &OwnFilterFactories::sectionBuffer,   &OwnFilterFactories::textSource};
  // Target 32 is used because it needs all six factories: the tee, the stream sink and the text
  // source are not part of a build for 16.
  for (auto field : own) {
    g_OwnFilters = DefaultOwnFilters();
    // Fails as a real creation function does, with an error in *phr and a null object. The lambda
    // captures nothing, so it converts to the plain function pointer the table holds.
    g_OwnFilters.*field = [](LPUNKNOWN, HRESULT* phr) -> CUnknown* {
      *phr = E_OUTOFMEMORY;
      return nullptr;
    };
    EXPECT_EQ(graph->BuildTunerGraph(32), E_FAIL);
    ExpectNothingBuilt("own filter");
    graph->DestroyTunerGraph();
    ExpectNoReferenceLeft();
  }
  // The working factories come back before the next loop, so that each failure there has its
  // switch as the sole cause.
  g_OwnFilters = DefaultOwnFilters();
  // The stream buffer engine's objects and calls, one at a time.
  struct Switch {
    // Which of the two environment variables to set: one refuses to create an object, the other
    // makes a call fail.
    const wchar_t* variable;
    const wchar_t* name;
    const char* message;
  };
  // "SetHKEY" and "SinkSetHKEY" are two different calls that report the same text, so the message
  // alone does not tell which one failed.
  const Switch switches[] = {
      {kRefuseVariable, L"MPEG-2 Video Stream Analyzer",
       "Can't create mpeg-2 video stream analyzer filter. Error E_OUTOFMEMORY"},
      {kRefuseVariable, L"StreamBufferSink", "Can't create stream buffer sink filter. Error E_OUTOFMEMORY"},
      {kRefuseVariable, L"StreamBufferConfig",
       "Can not create stream buffer configuration object. Error: E_OUTOFMEMORY"},
      {kFailVariable, L"SetHKEY", "Can not set HKEY on IStreamBufferInitialize. Error: E_FAIL"},
      {kFailVariable, L"SetDirectory", "Can not set Buffered Video Folder. Error: E_FAIL"},
      {kFailVariable, L"SetNamespace", "Can not set namespace on IStreamBufferConfigure3. Error: E_FAIL"},
      {kFailVariable, L"SetBackingFileCount",
       "Can not set backing file count on IStreamBufferConfigure. Error: E_FAIL"},
      {kFailVariable, L"SetBackingFileDuration",
       "Can not set backing file duration on IStreamBufferConfigure. Error: E_FAIL"},
      {kFailVariable, L"SinkSetHKEY", "Can not set HKEY on IStreamBufferInitialize. Error: E_FAIL"},
      {kFailVariable, L"LockProfile", "Can not lock profile. Error: E_FAIL"},
  };
  for (const Switch& s : switches) {
    std::string what(s.message);
    SetEnvironmentVariableW(s.variable, s.name);
    Boxes().clear();
    // The specific error, such as E_OUTOFMEMORY, appears only in the box. The build itself returns
    // E_FAIL whatever the cause.
    EXPECT_EQ(graph->BuildTunerGraph(32), E_FAIL) << what;
    EXPECT_EQ(Boxes(), std::vector<std::string>{s.message});
    ExpectNothingBuilt(what);
    graph->DestroyTunerGraph();
    ExpectNoReferenceLeft();
    // Cleared before the next round, since the rounds use two variables and a value left in one
    // would add a second failure.
    SetEnvironmentVariableW(s.variable, nullptr);
  }
}

TEST_F(TunerGraph, WithoutAnEventInterfaceTheTimeShiftGraphIsUndone) {
  CFaultyGraph* faulty = CFaultyGraph::Create();
  graph->tunerGraph = faulty;
  // The graph object refuses its event interface while filters and connections work, so this
  // failure is not tied to adding or connecting a filter.
  faulty->failEvents = true;
  EXPECT_EQ(graph->BuildTunerGraph(32), E_FAIL);
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Can't query IMediaEventEx interface on sink graph. Error: E_NOINTERFACE"});
  ExpectNothingBuilt("events");
  graph->DestroyTunerGraph();
  ExpectNoReferenceLeft();
}

TEST_F(TunerGraph, TheEngineBuildsThroughItsInstalledSteps) {
  // The steps start-up installs take the engine from (0, 0) to the live view and back.
  InstallGraphHooks();
  // The transition count is raised around both mode changes and lowered once after them. The
  // checks in between are EXPECTs, which carry on after a failure, so the decrement is still
  // reached.
  InterlockedIncrement(&g_InTransition);
  EXPECT_EQ(graph->SetMode(16, 1), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(graph->tunerState, 16);
  EXPECT_EQ(graph->playerState, 1);
  // State (0, 0) takes down the player and the tuner graph, including the graph object, so
  // references can be checked without a separate DestroyTunerGraph.
  EXPECT_EQ(graph->SetMode(0, 0), S_OK);
  InterlockedDecrement(&g_InTransition);
  EXPECT_EQ(graph->tunerState, 0);
  EXPECT_EQ(graph->playerState, 0);
  EXPECT_EQ(graph->tunerGraph, nullptr);
  ExpectNoReferenceLeft();
}

}  // namespace
