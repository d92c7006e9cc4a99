// Playback control against the own time-shift sink (recording format 0) in Wine graphs: a feed
// standing in for the demultiplexer writes the ring while the engine's player graph plays it
// through the "MPEG-2 Source", the decoder doubles and the renderers.
#include <windows.h>
#include <dshow.h>

#include <string>

#include "app/filter_slots.h"
#include "app/graph_events.h"
#include "app/own_filters.h"
#include "app/playback_control.h"
#include "app/playback_control_hooks.h"
#include "filters/time_shift_sink.h"
#include "filters/time_shift_writer.h"
#include "filters/video_analyzer.h"
#include "tests/app/graph_test_support.h"
#include "tests/filters/feed_source.h"

namespace {

using namespace graph_test;
using feed::CFeedSource;
using Bytes = std::vector<uint8_t>;

std::wstring TempFolder(const wchar_t* leaf) {
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, path);
  std::wstring folder = std::wstring(path) + L"quillon-playback-tests\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += leaf;
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

void Connect(IGraphBuilder* graph, IBaseFilter* from, const wchar_t* out, IBaseFilter* to, const wchar_t* in) {
  ComPtr<IPin> a, b;
  ASSERT_EQ(from->FindPin(out, &a), S_OK);
  ASSERT_EQ(to->FindPin(in, &b), S_OK);
  ASSERT_EQ(graph->ConnectDirect(a.Get(), b.Get(), nullptr), S_OK);
}

class TimeShiftPlayback : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    g_OwnFilters = DefaultOwnFilters();
    InstallPlaybackHooks();
    g_EngineHooks.showStatusOsd = [] { ++statusShown; };
    statusShown = 0;
    video = Fixture("demux/video.m2v");
    ac3 = Fixture("demux/audio.ac3");
  }
  void TearDown() override {
    if (graph->playerGraph) {
      graph->StopPlayback();
      graph->DestroyPlayerGraph();
    }
    if (graph->tunerGraph) {
      ComPtr<IMediaControl> control;
      graph->tunerGraph->QueryInterface(IID_PPV_ARGS(&control));
      control->Stop();
      for (IBaseFilter* f : {static_cast<IBaseFilter*>(feed), analyzer, SlotFilter(*graph, kSlotTimeShiftSink)})
        if (f) graph->tunerGraph->RemoveFilter(f);
      ReleaseSlot(*graph, kSlotTimeShiftSink);
      ReleaseAndNull(analyzer);
      if (feed) feed->Release();
      ReleaseAndNull(graph->tunerGraph);
    }
    g_OwnFilters = DefaultOwnFilters();
    GraphFixture::TearDown();
  }

  // The tuner graph's time-shift side: feed -> analyzer -> own sink, audio and text beside.
  void TunerSide(const std::wstring& folder) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->tunerGraph)),
              S_OK);
    IGraphBuilder* g = graph->tunerGraph;
    feed = new CFeedSource();
    feed->AddRef();
    IBaseFilter* sink = nullptr;
    ASSERT_EQ(
        CreateFilterInstance(CTimeShiftSink::CreateInstance, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&sink)),
        S_OK);
    SetSlotFilter(*graph, kSlotTimeShiftSink, sink);
    ASSERT_EQ(CreateFilterInstance(CVideoAnalyzer::CreateInstance, nullptr, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&analyzer)),
              S_OK);
    ASSERT_EQ(g->AddFilter(feed, L"Demux"), S_OK);
    ASSERT_EQ(g->AddFilter(analyzer, L"Video Analyzer"), S_OK);
    ASSERT_EQ(g->AddFilter(sink, L"Time Shift Sink"), S_OK);
    Connect(g, feed, L"1", analyzer, L"Input");
    Connect(g, analyzer, L"Output", sink, L"Video");
    Connect(g, feed, L"2", sink, L"Audio");
    Connect(g, feed, L"3", sink, L"Text");
    static_cast<CTimeShiftSink*>(sink)->SetSegmentDuration(30000000);
    std::wstring list = folder + L"\\buffer.lst";
    wmemcpy(graph->bufferPath, list.c_str(), list.size() + 1);
    ComPtr<IFileSinkFilter> file;
    ASSERT_EQ(sink->QueryInterface(IID_PPV_ARGS(&file)), S_OK);
    ASSERT_EQ(file->SetFileName(list.c_str(), nullptr), S_OK);
    graph->timeShiftSinkKind = 0;
    graph->tunerState = 32;
    ComPtr<IMediaControl> control;
    ASSERT_EQ(g->QueryInterface(IID_PPV_ARGS(&control)), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
  }
  // Passes of the fixture streams, `from` passes after the start.
  bool Feed(int passes, int from) {
    const REFERENCE_TIME pass = REFERENCE_TIME((video.size() + 3999) / 4000) * 400000;
    feed->Feed(feed::Interleave(video, ac3, {}, passes, from * pass));
    auto* sink = static_cast<CTimeShiftSink*>(SlotFilter(*graph, kSlotTimeShiftSink));
    return WaitUntil([&] { return feed->Delivered() == feed->Count(); }, 20000) &&
           sink->Writer()->WaitUntilWritten(10000);
  }
  void PlayBuffer() {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->playerGraph)),
              S_OK);
    ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 2, graph->bufferPath), S_OK)
        << (Boxes().empty() ? "" : Boxes()[0]);
    ASSERT_EQ(graph->RunPlayback(), S_OK);
  }
  struct Positions {
    LONGLONG current = -1, earliest = -1, latest = -1;
    HRESULT hr = E_FAIL;
  };
  static Positions Read() {
    Positions p;
    p.hr = GetPlaybackPositions(&p.current, &p.earliest, &p.latest);
    return p;
  }
  // The player's filter state once it is no longer changing.
  int State() {
    int state = -1;
    double rate = 0;
    bool transitioning = true;
    WaitUntil([&] {
      graph->GetPlaybackState(&state, &rate, &transitioning);
      return !transitioning;
    });
    return state;
  }
  double Rate() {
    int state = 0;
    double rate = 0;
    bool transitioning = false;
    graph->GetPlaybackState(&state, &rate, &transitioning);
    return rate;
  }
  // Pictures the video decoder double has delivered.
  LONG Pictures() {
    LONG received = 0, delivered = 0;
    Counts(graph->playerGraph, kTestVideoDecoderName, &received, &delivered);
    return delivered;
  }
  bool WaitForPictures(LONG count) {
    return WaitUntil(
        [&] {
          Pump();
          return Pictures() >= count;
        },
        10000);
  }

  static inline int statusShown = 0;
  Bytes video, ac3;
  CFeedSource* feed = nullptr;
  IBaseFilter* analyzer = nullptr;
};

constexpr LONGLONG kSecond = 10000000;

TEST_F(TimeShiftPlayback, PauseSkipAndReturnToLive) {
  TunerSide(TempFolder(L"skip"));
  ASSERT_TRUE(Feed(20, 0));  // about 15 seconds in the ring
  PlayBuffer();
  ASSERT_TRUE(WaitForPictures(5));
  const Positions start = Read();
  ASSERT_EQ(start.hr, S_OK);
  EXPECT_GT(start.latest - start.earliest, 10 * kSecond);
  EXPECT_GE(start.current, 0);
  EXPECT_LT(start.current, start.earliest + 5 * kSecond);
  EXPECT_EQ(State(), int(State_Running));

  // Paused, the position stands still.
  EXPECT_TRUE(SUCCEEDED(graph->PausePlayback()));
  EXPECT_EQ(graph->playerRunState, 1);
  EXPECT_EQ(State(), int(State_Paused));
  const LONGLONG paused = Read().current;
  Sleep(300);
  EXPECT_EQ(Read().current, paused);

  // Skips: forward within 30 seconds of live lands on live, back 10 seconds, back past the start
  // lands on the start; then half way and a fraction without denominator.
  EXPECT_EQ(graph->SkipBy(30 * kSecond), S_OK);
  EXPECT_EQ(Read().current, start.latest);
  EXPECT_EQ(graph->SkipBy(-10 * kSecond), S_OK);
  EXPECT_EQ(Read().current, start.latest - 10 * kSecond);
  EXPECT_EQ(graph->SkipBy(-10 * kSecond), S_OK);
  EXPECT_EQ(Read().current, start.earliest);
  const LONGLONG half = start.earliest + (start.latest - start.earliest) / 2;
  EXPECT_EQ(graph->SeekToFraction(1, 2), S_OK);
  EXPECT_EQ(Read().current, half);
  EXPECT_EQ(graph->SeekToFraction(1, 0), E_INVALIDARG);
  EXPECT_EQ(Read().current, half);

  // Playing on from there: pictures come again and the position runs on from half way.
  const LONG before = Pictures();
  EXPECT_EQ(graph->RunPlayback(), S_OK);
  EXPECT_EQ(graph->playerRunState, 2);
  ASSERT_TRUE(WaitForPictures(before + 5));
  const Positions on = Read();
  EXPECT_GT(on.current, half);
  EXPECT_LT(on.current, half + 5 * kSecond);

  // Back to live; as the ring grows the player follows it past the old end.
  EXPECT_EQ(graph->SeekToLive(), S_OK);
  EXPECT_GE(Read().current, start.latest);
  ASSERT_TRUE(Feed(10, 20));
  EXPECT_TRUE(WaitUntil([&] {
    Positions now = Read();
    return now.latest > start.latest + 5 * kSecond && now.current > start.latest + kSecond && now.current <= now.latest;
  }));
}

// A player built over a buffer that has run for a while shows live at once: on the way into the
// time-shifted view from a tuner graph without player, and back from a recording to it.
TEST_F(TimeShiftPlayback, APlayerOverARunningBufferStartsAtLive) {
  const std::wstring folder = TempFolder(L"live");
  TunerSide(folder);
  ASSERT_TRUE(Feed(40, 0));  // some 30 seconds, more than the ring keeps: its first files went
  g_EngineHooks.buildPlayerGraph = [](CBDAFilterGraph& g, IGraphBuilder* into, int type, const wchar_t* path) {
    return g.BuildPlayerGraph(into, type, path);
  };
  g_EngineHooks.destroyPlayerGraph = [](CBDAFilterGraph& g) { return g.DestroyPlayerGraph(); };
  const std::wstring recording = folder + L"\\clip.mpg";
  WriteBytes(recording, Fixture("demux/av.vob"));
  lstrcpynW(g_RecordingPath, recording.c_str(), MAX_PATH);
  // The player starts within a second of the ring's newest position and runs on from there on
  // the graph's clock while the ring grows as a tuner's does.
  int passes = 40;
  auto expectLive = [&](const char* how) {
    SCOPED_TRACE(how);
    const Positions at = Read();
    ASSERT_EQ(at.hr, S_OK);
    EXPECT_GT(at.latest - at.earliest, 15 * kSecond);
    EXPECT_GE(at.current, at.latest - kSecond) << "the player starts " << (at.latest - at.current) / kSecond
                                                << " s behind live";
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Feed(1, passes++));
    const Positions on = Read();
    EXPECT_GT(on.current, at.current);
    EXPECT_LT(on.current, at.current + 5 * kSecond);
  };

  InterlockedIncrement(&g_InTransition);
  ASSERT_EQ(graph->SetMode(32, 2), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  expectLive("from the tuner graph alone");
  ASSERT_EQ(graph->SetMode(32, 3), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(graph->playerState, 3);
  ASSERT_EQ(graph->SetMode(32, 2), S_OK);
  EXPECT_EQ(graph->playerState, 2);
  expectLive("back from a recording");
  InterlockedDecrement(&g_InTransition);
  g_RecordingPath[0] = 0;
  graph->StopPlayback();
  graph->DestroyPlayerGraph();
  DeleteFileW(recording.c_str());
}

// A player over a running buffer that cannot be moved to live would play the buffer's oldest
// file and look live: the change says so in a box and takes that player down again, with the
// entry's answer for its other failed steps (E_FAIL from the tuner graph alone; S_OK and no
// player from a played recording).
TEST_F(TimeShiftPlayback, APlayerThatCannotReachLiveIsReportedAndTakenDown) {
  const std::wstring folder = TempFolder(L"unreachable");
  TunerSide(folder);
  ASSERT_TRUE(Feed(20, 0));
  g_EngineHooks.buildPlayerGraph = [](CBDAFilterGraph& g, IGraphBuilder* into, int type, const wchar_t* path) {
    return g.BuildPlayerGraph(into, type, path);
  };
  g_EngineHooks.destroyPlayerGraph = [](CBDAFilterGraph& g) { return g.DestroyPlayerGraph(); };
  const auto seekToLive = g_EngineHooks.seekToLive;
  const auto refuse = [](CBDAFilterGraph&) { return HRESULT(E_NOTIMPL); };
  g_EngineHooks.seekToLive = refuse;
  const std::wstring recording = folder + L"\\clip.mpg";
  WriteBytes(recording, Fixture("demux/av.vob"));
  lstrcpynW(g_RecordingPath, recording.c_str(), MAX_PATH);
  auto expectNoPlayer = [&](const char* how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Player can not seek to live. Error: E_NOTIMPL"});
    EXPECT_EQ(graph->tunerState, 32);
    EXPECT_EQ(graph->playerState, 0);
    EXPECT_EQ(graph->playerRunState, 0);
    EXPECT_EQ(graph->playerGraph, nullptr);
    EXPECT_EQ(graph->audioRenderer, nullptr);
    for (int slot : {kSlotMpeg2Source, kSlotStreamBufferSource, kSlotTextRenderer, kSlotVideoTee, kSlotCaptionParser,
                     kSlotLine21Decoder, kSlotVideoDecoder, kSlotAudioDecoder, kSlotVideoRenderer})
      EXPECT_EQ(graph->filterSlots[slot], nullptr) << slot;
    Boxes().clear();
  };

  InterlockedIncrement(&g_InTransition);
  EXPECT_EQ(graph->SetMode(32, 2), E_FAIL);
  expectNoPlayer("from the tuner graph alone");
  g_EngineHooks.seekToLive = seekToLive;
  ASSERT_EQ(graph->SetMode(32, 2), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  ASSERT_EQ(graph->SetMode(32, 3), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(graph->playerState, 3);
  g_EngineHooks.seekToLive = refuse;
  EXPECT_EQ(graph->SetMode(32, 2), S_OK);
  expectNoPlayer("back from a recording");
  InterlockedDecrement(&g_InTransition);
  g_RecordingPath[0] = 0;
  DeleteFileW(recording.c_str());
}

// The recording playback source refuses rates of 0 and below: there is no reverse play.
TEST_F(TimeShiftPlayback, RatesAboveOneAndNoReversePlay) {
  TunerSide(TempFolder(L"rate"));
  ASSERT_TRUE(Feed(20, 0));
  PlayBuffer();
  ASSERT_TRUE(WaitForPictures(5));
  EXPECT_EQ(graph->SkipBy(5 * kSecond), S_OK);
  Sleep(500);
  const Positions before = Read();

  EXPECT_EQ(graph->SetPlaybackRate(4.0), S_OK);
  EXPECT_EQ(Rate(), 4.0);
  EXPECT_EQ(State(), int(State_Running));
  // The player goes on from where it was (not from the last seek) and keeps to the range.
  const LONG pictures = Pictures();
  ASSERT_TRUE(WaitForPictures(pictures + 5));
  const Positions after = Read();
  EXPECT_GE(after.current, before.current);
  EXPECT_LE(after.current, after.latest);
  EXPECT_TRUE(WaitUntil([&] { return Read().current > after.current; })) << "the position moves on";
  EXPECT_EQ(graph->SetPlaybackRate(2.0), S_OK);
  EXPECT_EQ(Rate(), 2.0);

  for (double reverse : {-1.0, -4.0}) {
    EXPECT_TRUE(FAILED(graph->SetPlaybackRate(reverse))) << reverse;
    EXPECT_EQ(Rate(), 1.0) << "the source is back at the normal rate";
  }
  EXPECT_EQ(graph->SetPlaybackRate(1.0), S_OK);
  EXPECT_EQ(Rate(), 1.0);
  EXPECT_EQ(graph->playerRunState, 2);
}

// A recording made beside the ring plays to its end: the player pauses there with the end
// reached, and the reported position is the latest one although the player's lies beyond it.
TEST_F(TimeShiftPlayback, ARecordingPausesAtItsEnd) {
  const std::wstring folder = TempFolder(L"recording");
  TunerSide(folder);
  const std::wstring recording = folder + L"\\show.mpg";
  DeleteFileW(recording.c_str());
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(SlotFilter(*graph, kSlotTimeShiftSink)->QueryInterface(IID_PPV_ARGS(&sink)), S_OK);
  ASSERT_EQ(sink->SetFileName(recording.c_str(), nullptr), S_OK);
  ASSERT_TRUE(Feed(4, 0));
  ASSERT_EQ(sink->SetFileName(L"dummy.mpg", nullptr), S_OK);

  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph->playerGraph)),
            S_OK);
  ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 3, recording.c_str()), S_OK)
      << (Boxes().empty() ? "" : Boxes()[0]);
  ASSERT_EQ(graph->RunPlayback(), S_OK);
  auto ended = [&] {
    return WaitUntil(
        [&] {
          Pump();
          HandleSourceGraphEvents();
          return graph->endReached == 1;
        },
        15000);
  };
  ASSERT_TRUE(ended());
  EXPECT_EQ(graph->playerRunState, 1);
  EXPECT_EQ(statusShown, 1);
  EXPECT_EQ(State(), int(State_Paused));
  const Positions end = Read();
  ASSERT_EQ(end.hr, S_OK);
  EXPECT_GT(end.latest - end.earliest, kSecond);
  EXPECT_EQ(end.current, end.latest);

  // Played again as the main window does after the end (stop, play, then the seek): the end
  // comes once more.
  EXPECT_EQ(graph->StopPlayback(), S_OK);
  EXPECT_EQ(graph->RunPlayback(), S_OK);
  EXPECT_EQ(graph->endReached, 0);
  EXPECT_EQ(graph->SeekToFraction(1, 2), S_OK);
  const LONGLONG half = end.earliest + (end.latest - end.earliest) / 2;
  const Positions again = Read();
  EXPECT_GE(again.current, half);
  EXPECT_LT(again.current, end.latest);
  ASSERT_TRUE(ended());
  EXPECT_EQ(statusShown, 2);
  graph->StopPlayback();
  EXPECT_EQ(graph->playerRunState, 0);
  graph->DestroyPlayerGraph();
  EXPECT_TRUE(DeleteFileW(recording.c_str())) << "the recording is closed";
}

}  // namespace
