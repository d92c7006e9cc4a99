// A tuner manager with one graph tuned to a channel that has a programme on air, a stand-in main
// window, and the engine's and the shell's hooks that the displays and the control panel read.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/tuner_manager.h"
#include "common/gps_time.h"
#include "filters/itext_renderer.h"
#include "tests/tables/channel_fixture.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui_hooks.h"

// The picture lies 20 pixels down the main window's client area and is 450 pixels high.
constexpr int kMainWidth = 800, kMainHeight = 500;
// Right and bottom are exclusive, so 470 - 20 gives the 450 pixels. Tests place displays in whole
// twentieths of that, 450 / 20 = 22 after integer division.
constexpr RECT kVideoRect = {0, 20, 800, 470};

// Works in both directions: some fields are answers a test sets for the hooks to return, others
// record what the displays called.
struct HookLog {
  std::vector<int> viewModes;
  int clearedDigits = 0;
  std::string typed;
  std::string enteredDigits;
  HWND guide = nullptr;
  bool wasMaximised = false;
  bool commonControls6 = false;
  // Engine side.
  int filterState = 2;
  double rate = 1.0;
  // Returned after the three positions are written, so a failing result still comes with filled
  // outputs.
  HRESULT positionsResult = S_OK;
  LONGLONG current = 0, earliest = 0, latest = 0;
  HRESULT recordedResult = E_FAIL;
  NowPlayingRecord recorded = {};
  LONGLONG recordedStart = 0;
  // Playback commands in the order they arrived, as text such as "pause" or "seek 1/4".
  std::vector<std::string> calls;
};

// The hooks are lambdas without captures, so they reach their state through this one shared
// object.
inline HookLog& Hooks() {
  static HookLog log;
  return log;
}

// Resets the log first, so a test must set its answers after this has run. Hooks not assigned here
// stay empty.
inline void InstallHooks() {
  Hooks() = HookLog();
  g_UiHooks = {};
  // Hands out a pointer into the log's own string, good only until a test changes it.
  g_UiHooks.typedDigits = [](const char** characters) {
    *characters = Hooks().typed.c_str();
    return int(Hooks().typed.size());
  };
  g_UiHooks.clearTypedDigits = [] { ++Hooks().clearedDigits; };
  g_UiHooks.enterChannelDigit = [](char c) { Hooks().enteredDigits += c; };
  g_UiHooks.guideWindow = [] { return Hooks().guide; };
  g_UiHooks.wasMaximised = [] { return Hooks().wasMaximised; };
  g_UiHooks.hasCommonControls6 = [] { return Hooks().commonControls6; };
  g_EngineHooks = {};
  g_EngineHooks.setViewMode = [](uint8_t mode) { Hooks().viewModes.push_back(mode); };
  g_EngineHooks.getPlaybackState = [](CBDAFilterGraph&, int* state, double* rate, bool* transitioning) {
    *state = Hooks().filterState;
    *rate = Hooks().rate;
    *transitioning = false;
    return S_OK;
  };
  g_EngineHooks.getPlaybackPositions = [](LONGLONG* current, LONGLONG* earliest, LONGLONG* latest) {
    *current = Hooks().current;
    *earliest = Hooks().earliest;
    *latest = Hooks().latest;
    return Hooks().positionsResult;
  };
  // Only logs the call: filterState stays as it was, so a test that expects a paused state sets
  // that itself.
  g_EngineHooks.pausePlayback = [](CBDAFilterGraph&) {
    Hooks().calls.push_back("pause");
    return S_OK;
  };
  g_EngineHooks.runPlayback = [](CBDAFilterGraph&) {
    Hooks().calls.push_back("run");
    return S_OK;
  };
  // The rate is cut to a whole number: -4.0 logs "rate -4", 0.5 logs "rate 0".
  g_EngineHooks.setPlaybackRate = [](CBDAFilterGraph&, double rate) {
    Hooks().calls.push_back("rate " + std::to_string(int(rate)));
    return S_OK;
  };
  g_EngineHooks.seekToFraction = [](CBDAFilterGraph&, int numerator, int denominator) {
    Hooks().calls.push_back("seek " + std::to_string(numerator) + "/" + std::to_string(denominator));
    return S_OK;
  };
}

// The text renderer of a player chain: hands back the record of the last text stream sample.
class FakeTextRenderer : public ITextRenderer {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ITextRenderer) {
      *out = static_cast<ITextRenderer*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Never deletes at zero, because the object is a member of the fixture; the count exists for
  // TearDown to check.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetChannelInfo(NowPlayingRecord* record, REFERENCE_TIME* start) override {
    // Failed requests count too; on failure both outputs are left untouched.
    ++calls;
    if (SUCCEEDED(Hooks().recordedResult)) {
      *record = Hooks().recorded;
      *start = Hooks().recordedStart;
    }
    return Hooks().recordedResult;
  }
  ULONG references = 1;  // the test's own
  int calls = 0;
};

class OsdFixture : public ::testing::Test {
 protected:
  static constexpr uint16_t kSourceId = 3, kEventId = 0x123;

  void SetUp() override {
    EnsureUiClasses();
    Recorded().clear();
    InstallHooks();
    manager = std::make_unique<TunerManager>();
    InitTunerManager(manager.get());
    main = TestMainWindow(kMainWidth, kMainHeight);
    manager->mainWindow = main;
    manager->options.Volume = 10;
    manager->viewMode = 1;
    graph = new CBDAFilterGraph();
    manager->graphs[0] = graph;
    // Together with index 0 this makes graphs[0] the current one; a test sets the count to 0 to
    // have none.
    manager->graphCount = 1;
    manager->currentGraph = 0;
    g_tunerManager = manager.get();

    key = ChannelKey::Make(7, 1, 21);
    // The same key goes to the channel list below, which ties the tuned channel to its entry.
    graph->currentChannel.key = key;
    graph->signalQuality = 57;
    graph->videoFormat[0].destination = kVideoRect;
    graph->playerState = 1;
    ChannelNode* channel = AddTestChannel(key, u"QLN-HD", kSourceId);
    uint32_t gpsNow = uint32_t(time(nullptr) - kGpsUnixOffset);
    // Began 600 seconds ago and runs 3600, so it stays on air for another 3000, far longer than a
    // test takes.
    AddTestEvent(channel, gpsNow - 600, 3600, u"Evening News", kEventId, "TV-G");
    // The id joins source, event and a low pair of bits marking event text: 3 << 16 | 0x123 << 2 |
    // 2 = 0x3048E. It must use the event's own numbers.
    AddTestText(channel, uint32_t(kSourceId) << 16 | uint32_t(kEventId) << 2 | 2, u"The day's stories.");
  }

  void TearDown() override {
    // Asks for the first child afresh each time, since a destroyed window can't lead to its
    // sibling.
    for (HWND child; (child = GetWindow(main, GW_CHILD));) DestroyWindow(child);
    Pump();
    // Goes before the count check: the graph gives up its renderer reference here, leaving just
    // the test's own.
    delete graph;
    EXPECT_EQ(textRenderer.references, 1u);
    // The manager itself is freed only after TearDown, with the fixture's members, so the global
    // must let go first.
    g_tunerManager = nullptr;
    FreeChannelList();
    g_EngineHooks = {};
    g_UiHooks = {};
  }

  static std::wstring Text(HWND dialog, int id) {
    wchar_t text[1100];
    GetDlgItemTextW(dialog, id, text, 1100);
    return text;
  }
  // Where a display lies in the main window's client area.
  RECT Placement(HWND window) const {
    RECT r;
    GetWindowRect(window, &r);
    // Treats the rectangle as two corner points and moves both from screen to client coordinates.
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  std::unique_ptr<TunerManager> manager;
  CBDAFilterGraph* graph = nullptr;
  HWND main = nullptr;
  ChannelKey key = {};
  FakeTextRenderer textRenderer;

  // A player chain with a text renderer; the graph holds a reference, as for its own filters.
  void AddTextRenderer() {
    // Call once a test: a second reference would have no slot of its own to release it, and the
    // final count would be off.
    textRenderer.AddRef();
    graph->filterSlots[kSlotTextRenderer] = &textRenderer;
  }
};
