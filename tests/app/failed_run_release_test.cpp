// A tuner graph whose run fails is stopped, torn down and released without hanging: the engine's
// channel is left at physical channel 0, which the network provider refuses when the graph
// leaves the stopped state. So is a player graph whose run fails at a filter that refuses to
// pause. Each mode change runs as the application makes it, on this thread,
// under a watchdog that ends the program at once when the change does not come back.
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/filter_slots.h"
#include "app/graph_hooks.h"
#include "app/own_filters.h"
#include "dshow/base_filter.h"
#include "dshow/base_object.h"
#include "tests/app/graph_test_support.h"
#include "tests/app/tuner_double_fixture.h"

namespace {

using namespace graph_test;

// Ends the process when a step does not finish in time: a hang fails in seconds, not at the
// suite's time-out, and says where it hung.
class Watchdog {
 public:
  Watchdog(const std::string& what, DWORD timeoutMs) : what_(what), timeoutMs_(timeoutMs) {
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  }
  ~Watchdog() {
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static DWORD WINAPI Watch(void* self) {
    auto* w = static_cast<Watchdog*>(self);
    if (WaitForSingleObject(w->done_, w->timeoutMs_) == WAIT_TIMEOUT) {
      fprintf(stderr, "HANG: %s did not return within %lu ms\n", w->what_.c_str(), w->timeoutMs_);
      fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  std::string what_;
  DWORD timeoutMs_;
  HANDLE done_ = nullptr;
  HANDLE thread_ = nullptr;
};

constexpr DWORD kStepTimeoutMs = 20000;

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// The names of the filters of a graph that are not stopped.
std::vector<std::wstring> NotStopped(IGraphBuilder* graph) {
  std::vector<std::wstring> names;
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(&filters))) return names;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    FILTER_STATE state = State_Running;
    filter->GetState(0, &state);
    FILTER_INFO info = {};
    filter->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    if (state != State_Stopped) names.push_back(info.achName);
  }
  return names;
}

class FailedRunRelease : public TunerDoubleFixture {
 protected:
  void SetUp() override {
    TunerDoubleFixture::SetUp();
    if (HasFatalFailure()) return;
    g_OwnFilters = DefaultOwnFilters();
    InstallGraphHooks();
    folder = TempFolderPath(L"quillon failed run");
    SetPath(manager.options.BufferFolder, folder);
    StreamFixture("demux/av.ts");
    graph->currentChannel = TuneRequest{};  // physical channel 0: never set
    objectsBefore = CBaseObject::ObjectsActive();
    InterlockedIncrement(&g_InTransition);
  }
  void TearDown() override {
    if (graph->tunerState) Change(0, 0);
    InterlockedDecrement(&g_InTransition);
    StreamFixture(nullptr);
    TunerDoubleFixture::TearDown();
    RemoveFolder(folder);
  }

  HRESULT Change(uint8_t tuner, uint8_t player) {
    char what[80];
    snprintf(what, sizeof what, "SetMode(%d, %d) from (%d, %d)", tuner, player, graph->tunerState, graph->playerState);
    Watchdog watchdog(what, kStepTimeoutMs);
    return graph->SetMode(tuner, player);
  }

  std::vector<std::wstring> FiltersNotStopped() { return NotStopped(graph->tunerGraph); }

  void ExpectTunerGraphGone() {
    EXPECT_EQ(graph->tunerState, 0);
    EXPECT_EQ(graph->tunerGraph, nullptr);
    EXPECT_EQ(graph->networkProvider, nullptr);
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) EXPECT_EQ(graph->filterSlots[slot], nullptr) << slot;
  }

  std::wstring folder;
  LONG objectsBefore = 0;
};

// Every entry that runs the tuner graph on the refused channel, with the format of its
// time-shift sink and the mode the graph is in afterwards. With the live chain in the tuner
// graph, Wine's graph manager returns the renderers' S_FALSE (still pausing) over the provider's
// later failure: the run goes on untuned and only its teardown is at stake.
TEST_F(FailedRunRelease, ARefusedChannelLeavesNoHangingGraph) {
  const std::string refused = "Can not run graph. Error: E_INVALIDARG";
  struct Case {
    const char* name;
    uint8_t fromPlayer, tuner, player, format;
    HRESULT result;
    uint8_t tunerAfter, playerAfter;
    bool refusedBox;
  } cases[] = {
      {"recording from a played recording, own sink", 3, 48, 3, 0, E_FAIL, 0, 3, true},
      {"recording from a played recording, stream buffer", 3, 48, 3, 1, E_FAIL, 0, 3, true},
      {"live graph", 0, 16, 0, 0, E_FAIL, 16, 0, true},
      {"live graph with the live chain", 0, 16, 1, 0, S_OK, 16, 1, false},
      {"time-shift graph, own sink", 0, 32, 0, 0, S_OK, 32, 0, true},
      {"time-shift graph, stream buffer", 0, 32, 0, 1, S_OK, 32, 0, true},
      {"time-shifted view with its player graph", 0, 32, 2, 1, E_FAIL, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes().clear();
    manager.options.TimeShiftFormat = c.format;
    graph->playerState = c.fromPlayer;  // a played recording: the entries leave the player alone
    EXPECT_EQ(Change(c.tuner, c.player), c.result);
    EXPECT_EQ(graph->tunerState, c.tunerAfter);
    EXPECT_EQ(graph->playerState, c.playerAfter);
    if (c.refusedBox) {
      EXPECT_EQ(std::count(Boxes().begin(), Boxes().end(), refused), 1);
    } else {
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    }
    // A graph left built after its run failed is stopped, and released as well.
    if (c.refusedBox && graph->tunerState) {
      const std::vector<std::wstring> running = FiltersNotStopped();
      EXPECT_TRUE(running.empty()) << Narrow(running[0]);
    }
    if (graph->tunerState) {
      EXPECT_EQ(Change(0, 0), S_OK);
    }
    graph->playerState = 0;
    ExpectTunerGraphGone();
    EXPECT_EQ(graph->playerGraph, nullptr);
    EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore);
  }
}

// {0C7B5A3E-5E43-4B0B-9A2F-6D1F0E8B7C21}
constexpr CLSID kRefusesPause = {0x0c7b5a3e, 0x5e43, 0x4b0b, {0x9a, 0x2f, 0x6d, 0x1f, 0x0e, 0x8b, 0x7c, 0x21}};

// A filter whose Pause fails: a graph's run ends there, after the filters it paused first.
class CRefusesPause : public CBaseFilter {
 public:
  CRefusesPause() : CBaseFilter(TEXT("refuses pause"), nullptr, &m_Lock, kRefusesPause) {}
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  STDMETHODIMP Pause() override { return E_FAIL; }

 private:
  CCritSec m_Lock;
};

class FailedPlayerRun : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    g_OwnFilters = DefaultOwnFilters();
    InstallGraphHooks();
    // Each new player graph gets the filter ahead of the chain.
    g_EngineHooks.buildPlayerGraph = [](CBDAFilterGraph& g, IGraphBuilder* into, int type, const wchar_t* path) {
      auto* refuses = new CRefusesPause();
      refuses->AddRef();
      into->AddFilter(refuses, L"Refuses Pause");
      refuses->Release();
      return g.BuildPlayerGraph(into, type, path);
    };
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    recording = std::wstring(temp) + L"quillon failed player run.mpg";
    WriteBytes(recording, Fixture("demux/av.vob"));
    lstrcpynW(g_RecordingPath, recording.c_str(), MAX_PATH);
    InterlockedIncrement(&g_InTransition);
  }
  void TearDown() override {
    InterlockedDecrement(&g_InTransition);
    g_RecordingPath[0] = 0;
    DeleteFileW(recording.c_str());
    g_OwnFilters = DefaultOwnFilters();
    GraphFixture::TearDown();
  }
  HRESULT Change(uint8_t tuner, uint8_t player) {
    char what[80];
    snprintf(what, sizeof what, "SetMode(%d, %d) from (%d, %d)", tuner, player, graph->tunerState, graph->playerState);
    Watchdog watchdog(what, kStepTimeoutMs);
    return graph->SetMode(tuner, player);
  }
  std::wstring recording;
};

// Under Wine a failed run leaves the filters it paused running while the graph counts itself
// stopped: the player is stopped filter by filter, and its teardown and release come back.
TEST_F(FailedPlayerRun, APlayerWhoseRunFailedIsStoppedAndReleased) {
  const LONG objectsBefore = CBaseObject::ObjectsActive();
  EXPECT_EQ(Change(0, 3), E_FAIL);  // the answer is the run's
  EXPECT_EQ(graph->playerState, 3);
  const std::vector<std::wstring> running = NotStopped(graph->playerGraph);
  EXPECT_TRUE(running.empty()) << Narrow(running[0]);
  EXPECT_EQ(Change(0, 0), S_OK);
  EXPECT_EQ(graph->playerState, 0);
  EXPECT_EQ(graph->playerGraph, nullptr);
  EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore);

}

}  // namespace
