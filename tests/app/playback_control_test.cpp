// Playback control and volume on one engine without a display: the seeks, the rate and the
// positions against a stream buffer source double whose seeking a test sets up, the run states
// per player state against an empty Wine graph, the end of a recording, and the volume on
// Wine's DirectSound renderer.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/filter_slots.h"
#include "app/graph_hooks.h"
#include "app/playback_control.h"
#include "app/tuner_manager.h"
#include "app/volume.h"
#include "dshow/base_filter.h"
#include "dshow/sdk/stream_buffer.h"
#include "tests/doubles/com_scope.h"

namespace {

// DirectShow reference time counts units of 100 ns, so one second is 10,000,000 of them.
constexpr LONGLONG kSecond = 10000000;

// {5B0E7C61-93D2-4A8F-B1C4-2E6F0A9D7E35}
constexpr CLSID kSeekingDouble = {0x5b0e7c61, 0x93d2, 0x4a8f, {0xb1, 0xc4, 0x2e, 0x6f, 0x0a, 0x9d, 0x7e, 0x35}};

// Stands in for the stream buffer source's seeking: a range and a position the test sets, the
// seeks and rates it is given.
class CSeekingDouble : public CBaseFilter, public IStreamBufferMediaSeeking {
 public:
  CSeekingDouble() : CBaseFilter(TEXT("seeking double"), nullptr, &m_Lock, kSeekingDouble) {}
  // Both bases carry IUnknown. This one set of methods serves both and forwards to the owner,
  // which for a filter that is not aggregated ends in NonDelegatingQueryInterface below.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The cast picks the interface part of the object; handing out the filter's own address would
    // give callers the wrong method table.
    if (riid == IID_IStreamBufferMediaSeeking) return GetInterface(static_cast<IStreamBufferMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // The double has no pins and is never connected; the tests reach it through its filter slot
  // alone.
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  STDMETHODIMP GetCapabilities(DWORD* caps) override {
    // Counted so that a test can tell whether a rate change asked for the capabilities first.
    ++capabilityCalls;
    *caps = AM_SEEKING_CanSeekAbsolute;
    return S_OK;
  }
  // The methods that answer E_NOTIMPL leave their output arguments untouched, so engine code that
  // came to depend on one of them would see a failure and not an invented value.
  STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDuration(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override {
    // A failure set by the test returns before the output is written, as a source that cannot tell
    // its position would do.
    if (FAILED(currentResult)) return currentResult;
    *current = position;
    return S_OK;
  }
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    // The target is recorded before the flags are checked, so the list shows each seek that
    // arrived, even one with wrong flags. The stop position has to be left alone: a null pointer
    // together with the no-positioning flag.
    seeks.push_back(*current);
    EXPECT_EQ(currentFlags, DWORD(AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(stop, nullptr);
    EXPECT_EQ(stopFlags, DWORD(AM_SEEKING_NoPositioning));
    // The double moves to the target, so a position read after a seek gives the new place.
    position = *current;
    return S_OK;
  }
  STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAvailable(LONGLONG* first, LONGLONG* last) override {
    if (FAILED(availableResult)) return availableResult;
    *first = earliest;
    *last = latest;
    return S_OK;
  }
  STDMETHODIMP SetRate(double value) override {
    // Rate zero is refused and the previous rate stays, which lets a test see both the error
    // passed back and the unchanged value.
    if (value == 0) return E_INVALIDARG;
    rate = value;
    return S_OK;
  }
  STDMETHODIMP GetRate(double* value) override {
    *value = rate;
    return S_OK;
  }
  STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

  // By default the range runs from 10 s to 30 s with the position at 15 s. A range that does not
  // begin at zero exposes arithmetic that forgets to add the earliest position.
  LONGLONG earliest = 10 * kSecond, latest = 30 * kSecond, position = 15 * kSecond;
  // While one of these holds a failure code, the matching getter returns it and nothing else;
  // setting it back to S_OK restores normal answers.
  HRESULT availableResult = S_OK, currentResult = S_OK;
  double rate = 1.0;
  int capabilityCalls = 0;
  std::vector<LONGLONG> seeks;

 private:
  CCritSec m_Lock;
};

// Each test gets a fresh manager with one engine at index 0, published through the global pointer
// because functions such as GetPlaybackPositions take no engine argument.
class PlaybackControl : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTunerManager(&manager);
    g_tunerManager = &manager;
    graph = new CBDAFilterGraph();
    manager.graphs[0] = graph;
    manager.graphCount = 1;
    InstallGraphHooks();
    // Set after InstallGraphHooks, so that nothing the installation puts into this hook can
    // replace the counter.
    g_EngineHooks.showStatusOsd = [] { ++statusShown; };
    statusShown = 0;
  }
  void TearDown() override {
    // The slot's filter and the player graph are released while the engine still exists, and the
    // player state goes to 0 before the engine is deleted. The global pointer and the hooks are
    // cleared last, so the next test starts without leftovers.
    ReleaseSlot(*graph, kSlotStreamBufferSource);
    ReleaseAndNull(graph->playerGraph);
    graph->playerState = 0;
    delete graph;
    g_tunerManager = nullptr;
    g_EngineHooks = {};
  }
  // The stream buffer source plays: its seeking is the double's.
  CSeekingDouble* StreamBufferSource() {
    auto* source = new CSeekingDouble();
    // A new base class object starts with a count of zero. This reference belongs to the slot and
    // is given back by ReleaseSlot in TearDown, so the returned pointer is only borrowed and the
    // caller must not release it.
    source->NonDelegatingAddRef();
    SetSlotFilter(*graph, kSlotStreamBufferSource, source);
    // The flag selects which source the playback calls turn to; the filter in the slot is not
    // enough without it.
    graph->playerSourceIsStreamBuffer = 1;
    graph->playerState = 2;
    return source;
  }
  void EmptyPlayerGraph() {
    // ASSERT_EQ returns from this helper only. After a failure the calling test would carry on
    // with a null player graph.
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->playerGraph)),
              S_OK);
  }

  // Static because the hook is a lambda without captures and has no fixture object to count in.
  static inline int statusShown = 0;
  // Declared ahead of the manager, so it is constructed before it and destroyed after it.
  ComScope com;
  TunerManager manager;
  CBDAFilterGraph* graph = nullptr;
};

TEST_F(PlaybackControl, SeeksLandInTheAvailableRange) {
  CSeekingDouble* source = StreamBufferSource();
  constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
  // One row gives the double's range and position, the call to make, its result and the targets
  // that must reach SetPositions. An empty list means that no seek was issued. Half way in 10 s to
  // 30 s is 10 + 20 * 1 / 2 = 20 s. A skip of 30 s from 92 s would give 122 s and is held to the
  // latest position, 100 s.
  struct Case {
    const char* what;
    LONGLONG earliest, latest, position;
    HRESULT (*seek)(CBDAFilterGraph&);
    HRESULT result;
    std::vector<LONGLONG> seeks;
  } cases[] = {
      {"half way",
       10 * kSecond,
       30 * kSecond,
       0,
       [](CBDAFilterGraph& g) { return g.SeekToFraction(1, 2); },
       S_OK,
       {20 * kSecond}},
      {"the mode table's rewind",
       10 * kSecond,
       30 * kSecond,
       25 * kSecond,
       [](CBDAFilterGraph& g) { return g.SeekToFraction(0, 100); },
       S_OK,
       {10 * kSecond}},
      {"no denominator",
       10 * kSecond,
       30 * kSecond,
       25 * kSecond,
       [](CBDAFilterGraph& g) { return g.SeekToFraction(1, 0); },
       E_INVALIDARG,
       {}},
      {"a product beyond 64 bits",
       0,
       kMax,
       0,
       [](CBDAFilterGraph& g) { return g.SeekToFraction(0x7FFFFFFF, 0x7FFFFFFF); },
       S_OK,
       {kMax}},
      {"+30 s within 10 s of live",
       0,
       100 * kSecond,
       92 * kSecond,
       [](CBDAFilterGraph& g) { return g.SkipBy(30 * kSecond); },
       S_OK,
       {100 * kSecond}},
      {"-10 s within 10 s of the start",
       5 * kSecond,
       100 * kSecond,
       12 * kSecond,
       [](CBDAFilterGraph& g) { return g.SkipBy(-10 * kSecond); },
       S_OK,
       {5 * kSecond}},
      {"-10 s",
       5 * kSecond,
       100 * kSecond,
       50 * kSecond,
       [](CBDAFilterGraph& g) { return g.SkipBy(-10 * kSecond); },
       S_OK,
       {40 * kSecond}},
      {"live",
       5 * kSecond,
       100 * kSecond,
       50 * kSecond,
       [](CBDAFilterGraph& g) { return g.SeekToLive(); },
       S_OK,
       {100 * kSecond}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The double keeps its seeks and moves with each of them, so every row sets the whole state
    // again and does not depend on the row before it.
    source->seeks.clear();
    source->earliest = c.earliest;
    source->latest = c.latest;
    source->position = c.position;
    EXPECT_EQ(c.seek(*graph), c.result);
    EXPECT_EQ(source->seeks, c.seeks);
  }

  // A range or position that cannot be read moves nothing; the failure comes back.
  source->seeks.clear();
  // All three operations need the available range, so one failing read stops each of them.
  source->availableResult = E_UNEXPECTED;
  EXPECT_EQ(graph->SeekToFraction(1, 2), E_UNEXPECTED);
  EXPECT_EQ(graph->SkipBy(kSecond), E_UNEXPECTED);
  EXPECT_EQ(graph->SeekToLive(), E_UNEXPECTED);
  source->availableResult = S_OK;
  // The range can be read again and only the current position fails. A skip adds to that position,
  // so it has to give up.
  source->currentResult = E_NOTIMPL;
  EXPECT_EQ(graph->SkipBy(kSecond), E_NOTIMPL);
  EXPECT_TRUE(source->seeks.empty());
}

TEST_F(PlaybackControl, WithoutItsSourceOrGraphNothingSeeks) {
  // The flag names the stream buffer source, which is gone.
  graph->playerSourceIsStreamBuffer = 1;
  // The graph exists but contains no filters, so the failures below come from the missing source
  // and not from a missing graph.
  EmptyPlayerGraph();
  EXPECT_EQ(graph->SeekToFraction(1, 2), E_FAIL);
  EXPECT_EQ(graph->SkipBy(kSecond), E_FAIL);
  EXPECT_EQ(graph->SeekToLive(), E_FAIL);
  EXPECT_EQ(graph->SetPlaybackRate(4.0), E_FAIL);
  LONGLONG current = 0, earliest = 0, latest = 0;
  EXPECT_EQ(GetPlaybackPositions(&current, &earliest, &latest), E_FAIL);
  // The "MPEG-2 Source" plays without a player graph, or the graph has no "MPEG-2 Source".
  graph->playerSourceIsStreamBuffer = 0;
  // With the flag cleared the positions are looked for in the player graph, and this one is still
  // empty.
  EXPECT_EQ(GetPlaybackPositions(&current, &earliest, &latest), E_FAIL);
  // The same flag now meets a null player graph.
  ReleaseAndNull(graph->playerGraph);
  EXPECT_EQ(graph->SeekToFraction(1, 2), E_FAIL);
  EXPECT_EQ(graph->SetPlaybackRate(1.0), E_FAIL);
  // No current graph.
  manager.currentGraph = 1;
  EXPECT_EQ(GetPlaybackPositions(&current, &earliest, &latest), E_FAIL);
}

TEST_F(PlaybackControl, RateAndStateComeFromThePlayer) {
  CSeekingDouble* source = StreamBufferSource();
  // Without a player graph the state reads as stopped at the normal rate.
  int state = -1;
  // The starting values differ from the expected ones, so the checks pass only if the call writes
  // all three outputs.
  double rate = -1;
  bool transitioning = true;
  EXPECT_EQ(graph->GetPlaybackState(&state, &rate, &transitioning), S_OK);
  EXPECT_EQ(state, int(State_Stopped));
  EXPECT_EQ(rate, 1.0);
  EXPECT_FALSE(transitioning);

  EXPECT_EQ(graph->SetPlaybackRate(4.0), S_OK);
  // The capabilities are asked for once before the rate is set.
  EXPECT_EQ(source->capabilityCalls, 1);
  EXPECT_EQ(source->rate, 4.0);
  EXPECT_EQ(graph->SetPlaybackRate(0.0), E_INVALIDARG) << "the rate's refusal comes back";
  EXPECT_EQ(source->rate, 4.0);
  EmptyPlayerGraph();
  EXPECT_EQ(graph->GetPlaybackState(&state, &rate, &transitioning), S_OK);
  // State and rate come from different places: the empty graph was never run and reports stopped,
  // while the rate of 4.0 is read from the stream buffer source.
  EXPECT_EQ(state, int(State_Stopped));
  EXPECT_EQ(rate, 4.0);
  EXPECT_FALSE(transitioning);

  // The stream buffer source reports its own positions: a current one beyond the latest stays.
  source->position = 40 * kSecond;
  LONGLONG current = 0, earliest = 0, latest = 0;
  EXPECT_EQ(GetPlaybackPositions(&current, &earliest, &latest), S_OK);
  EXPECT_EQ(current, 40 * kSecond);
  EXPECT_EQ(earliest, 10 * kSecond);
  EXPECT_EQ(latest, 30 * kSecond);
  // A failing range read makes the whole query fail, although the current position could still be
  // read.
  source->availableResult = E_UNEXPECTED;
  EXPECT_EQ(GetPlaybackPositions(&current, &earliest, &latest), E_UNEXPECTED);
}

TEST_F(PlaybackControl, RunStatesFollowThePlayerState) {
  // State 0 succeeds without changing anything to running. State 1 needs no player graph, states 2
  // and 3 are run with one, and state 3 without a graph and state 4 with one both fail.
  struct Case {
    uint8_t playerState;
    bool withGraph;
    HRESULT run, stop;
    uint8_t runState;  // after RunPlayback
  } cases[] = {
      {0, false, S_OK, S_OK, 0}, {1, false, S_OK, S_OK, 2},     {2, true, S_OK, S_OK, 2},
      {3, true, S_OK, S_OK, 2},  {3, false, E_FAIL, E_FAIL, 1}, {4, true, E_FAIL, E_FAIL, 1},
  };
  for (const Case& c : cases) {
    // Cast because a uint8_t would be printed as a character.
    SCOPED_TRACE(int(c.playerState));
    if (c.withGraph) EmptyPlayerGraph();
    graph->playerState = c.playerState;
    // Starting from 1 keeps three outcomes apart: 2 after a run, 0 after a reset, and 1 when the
    // call left the field alone.
    graph->playerRunState = 1;
    graph->endReached = 1;
    EXPECT_EQ(graph->RunPlayback(), c.run);
    EXPECT_EQ(graph->playerRunState, c.runState);
    // The end mark is cleared only where a player graph was really run, in states 2 and 3 with a
    // graph. The other rows keep it, even those in which the call succeeds.
    EXPECT_EQ(graph->endReached, c.withGraph && c.playerState >= 2 && c.playerState <= 3 ? 0 : 1);
    EXPECT_EQ(graph->StopPlayback(), c.stop);
    // A stop that fails leaves the run state as RunPlayback left it.
    EXPECT_EQ(graph->playerRunState, SUCCEEDED(c.stop) ? 0 : c.runState);
    // The rows without a graph depend on this release; otherwise the graph of an earlier row would
    // still be there.
    ReleaseAndNull(graph->playerGraph);
  }
  // Pausing needs a player graph; its run state is paused afterwards.
  graph->playerState = 3;
  graph->playerRunState = 2;
  // The refused pause must not touch the run state, so it is still 2 here.
  EXPECT_EQ(graph->PausePlayback(), E_FAIL);
  EXPECT_EQ(graph->playerRunState, 2);
  EmptyPlayerGraph();
  // Any success code is accepted, because a graph may answer S_FALSE while the change to paused is
  // still under way.
  EXPECT_TRUE(SUCCEEDED(graph->PausePlayback()));
  EXPECT_EQ(graph->playerRunState, 1);
  int state = -1;
  double rate = 0;
  bool transitioning = true;
  graph->GetPlaybackState(&state, &rate, &transitioning);
  EXPECT_EQ(state, int(State_Paused));
}

TEST_F(PlaybackControl, TheEndOfARecordingPausesItButTheLiveBufferGoesOn) {
  EmptyPlayerGraph();
  graph->tunerState = 32;
  graph->playerState = 2;
  graph->playerRunState = 2;
  // With tuner state 32 and player state 2, reaching the end is not the end of playback: the run
  // state stays at 2, no end is marked and no status is shown.
  EXPECT_EQ(graph->OnPlaybackComplete(), S_OK);
  EXPECT_EQ(graph->playerRunState, 2);
  EXPECT_EQ(graph->endReached, 0);
  EXPECT_EQ(statusShown, 0);

  graph->tunerState = 0;
  graph->playerState = 3;
  // With tuner state 0 and player state 3 the same call pauses the graph, marks the end and shows
  // the status once.
  EXPECT_EQ(graph->OnPlaybackComplete(), S_OK);
  EXPECT_EQ(graph->playerRunState, 1);
  EXPECT_EQ(graph->endReached, 1);
  EXPECT_EQ(statusShown, 1);
  // Playing again clears it.
  EXPECT_EQ(graph->RunPlayback(), S_OK);
  EXPECT_EQ(graph->endReached, 0);
  graph->StopPlayback();
}

// What start-up installs for playback and recording reaches this engine: each hook does what
// the engine's own operation does here.
TEST_F(PlaybackControl, EveryPlaybackHookReachesThisEngine) {
  const EngineHooks& h = g_EngineHooks;
  CSeekingDouble* source = StreamBufferSource();
  source->earliest = 10 * kSecond;
  source->latest = 30 * kSecond;
  source->position = 20 * kSecond;
  // A quarter of the range from 10 s to 30 s is 10 + 20 * 1 / 4 = 15 s; the live seek goes to 30
  // s. Both targets are compared in order afterwards.
  EXPECT_EQ(h.seekToFraction(*graph, 1, 4), S_OK);
  EXPECT_EQ(h.seekToLive(*graph), S_OK);
  EXPECT_EQ(source->seeks, (std::vector<LONGLONG>{15 * kSecond, 30 * kSecond}));
  EXPECT_EQ(h.setPlaybackRate(*graph, 4.0), S_OK);
  EXPECT_EQ(source->rate, 4.0);
  LONGLONG current = 0, earliest = 0, latest = 0;
  EXPECT_EQ(h.getPlaybackPositions(&current, &earliest, &latest), S_OK);
  // The double has moved to its last seek, so the position is the live end and no longer the 20 s
  // set above.
  EXPECT_EQ(current, 30 * kSecond);
  EXPECT_EQ(earliest, 10 * kSecond);

  // Run, pause, state and stop of a player graph; the end of a recording.
  EmptyPlayerGraph();
  graph->playerState = 3;
  EXPECT_EQ(h.runPlayback(*graph), S_OK);
  EXPECT_EQ(graph->playerRunState, 2);
  EXPECT_TRUE(SUCCEEDED(h.pausePlayback(*graph)));
  EXPECT_EQ(graph->playerRunState, 1);
  int state = -1;
  double rate = 0;
  bool transitioning = true;
  EXPECT_EQ(h.getPlaybackState(*graph, &state, &rate, &transitioning), S_OK);
  EXPECT_EQ(state, int(State_Paused));
  // The rate set through its hook earlier is read back from the source, while the paused state
  // comes from the graph.
  EXPECT_EQ(rate, 4.0);
  EXPECT_EQ(h.stopPlayback(*graph), S_OK);
  EXPECT_EQ(graph->playerRunState, 0);
  // The player state is still 3 after the stop, so the end handling treats this as a finished
  // recording and shows the status for the first time.
  EXPECT_EQ(h.onPlaybackComplete(*graph), S_OK);
  EXPECT_EQ(graph->endReached, 1);
  EXPECT_EQ(statusShown, 1);

  // Recording with the own sink's kind, whose sink is missing.
  manager.options.RecordingsFolder[0] = u'C';
  graph->timeShiftSinkKind = 0;
  graph->tunerState = 32;
  EXPECT_EQ(h.startRecording(*graph, L""), E_POINTER);
  // Starting is tried in tuner state 32 and stopping in state 48; both get as far as the sink and
  // report it missing.
  graph->tunerState = 48;
  EXPECT_EQ(h.stopRecording(*graph), E_POINTER);
  graph->tunerState = 0;
  // The volume of a chain without sound.
  EXPECT_EQ(h.applyVolume(nullptr), S_FALSE);
}

// Wine's DirectSound renderer stands in for the audio renderer (it takes the attenuation as
// it is given).
TEST_F(PlaybackControl, VolumeStepsReachTheAudioRenderer) {
  ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&graph->audioRenderer)),
            S_OK);
  IBasicAudio* audio = nullptr;
  ASSERT_EQ(graph->audioRenderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)), S_OK);
  auto volume = [&] {
    // Renderer volumes run from -10000 to 0, so 1 can never be a real reading and shows up if the
    // getter fails.
    long value = 1;
    audio->get_Volume(&value);
    return value;
  };
  OptionsBlock& o = manager.options;
  // A step of +1 or -1 moves the level and clears the mute, and a step of 0 toggles the mute. The
  // attenuation is in hundredths of a decibel: level 19 of 20 gives 2000 * log10(0.95) = -44.6,
  // cut to -44, and muting gives -10000 whatever the level.
  struct Step {
    int step;
    int32_t level;
    uint32_t mute;
    long value;
  } steps[] = {
      {+1, 20, 0, 0},     {0, 20, 1, -10000}, {0, 20, 0, 0},    {-1, 19, 0, -44},
      {0, 19, 1, -10000}, {-1, 18, 0, -91},   {+1, 19, 0, -44}, {+1, 20, 0, 0},
  };
  // The rows form one sequence that starts here. Each begins with the level and mute the previous
  // row left behind, so their order matters.
  o.Volume = 19;
  o.Mute = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(StepVolume(manager, graph, s.step), S_OK);
    EXPECT_EQ(o.Volume, s.level);
    EXPECT_EQ(o.Mute, s.mute);
    EXPECT_EQ(volume(), s.value) << "level " << s.level << " mute " << s.mute;
  }
  // A level stored out of range is held to 0..20 on the renderer.
  o.Volume = 500;
  EXPECT_EQ(ApplyVolume(manager, graph->audioRenderer), S_OK);
  EXPECT_EQ(volume(), 0);
  o.Volume = -3;
  EXPECT_EQ(ApplyVolume(manager, graph->audioRenderer), S_OK);
  EXPECT_EQ(volume(), -10000);
  // This reference was taken by the query above and is separate from the engine's own, so both are
  // given back.
  audio->Release();
  ReleaseAndNull(graph->audioRenderer);

  // No audio renderer (no player chain, or one without sound): the level changes, nothing else.
  o.Volume = 10;
  // S_FALSE tells that the option changed but no renderer was there to receive it. A null engine
  // gets the same answer below.
  EXPECT_EQ(StepVolume(manager, graph, +1), S_FALSE);
  EXPECT_EQ(o.Volume, 11);
  EXPECT_EQ(StepVolume(manager, nullptr, -1), S_FALSE);
  EXPECT_EQ(o.Volume, 10);
}

}  // namespace
