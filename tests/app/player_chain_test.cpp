// The player chain on the test display with the platform doubles: the live chain behind an
// elementary-stream source standing in for the demultiplexer, the time-shift buffer and a
// recording played from the stream buffer engine doubles, the renderer types Wine cannot run,
// the caption chain with and without the Line 21 decoder (and, in a second program, without
// Plinth.dll), and the teardown that leaves nothing of the chain behind.
#include <windows.h>
#include <dshow.h>
#include <uuids.h>

#include <string>

#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/graph_events.h"
#include "app/graph_hooks.h"
#include "app/window_messages.h"
#include "app/own_filters.h"
#include "app/video_window.h"
#include "filters/channel_info_codec.h"
#include "filters/channel_info_type.h"
#include "filters/itext_renderer.h"
#include "filters/recording_list.h"
#include "dshow/sdk/interface_ids.h"
#include "dshow/sdk/line21_decoder.h"
#include "dshow/sdk/stream_buffer.h"
#include "tests/app/graph_test_support.h"
#include "tests/doubles/av_source.h"

namespace {

using namespace graph_test;

// The helpers are marked as possibly unused because the build without Plinth.dll compiles only one
// of the tests below. GetTempPathW ends the folder with a backslash, so the name can be appended
// directly.
[[maybe_unused]] std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + name;
}

[[maybe_unused]] OAFilterState StateOf(IGraphBuilder* graph) {
  ComPtr<IMediaControl> control;
  OAFilterState state = -1;
  // Waits up to two seconds for a pending state change to finish. The result stays -1 if the graph
  // offers no media control, which matches no real state.
  if (SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&control)))) control->GetState(2000, &state);
  return state;
}

[[maybe_unused]] std::vector<std::wstring> PinNames(IBaseFilter* f) {
  std::vector<std::wstring> names;
  ComPtr<IEnumPins> pins;
  f->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_INFO info;
    pin->QueryPinInfo(&info);
    // QueryPinInfo hands out a counted reference to the filter. Without this release each listed
    // pin would keep its filter alive after the chain is torn down.
    if (info.pFilter) info.pFilter->Release();
    names.push_back(info.achName);
    pin.Reset();
  }
  return names;
}

// Plays a player graph until its EC_COMPLETE; false when it does not come.
[[maybe_unused]] bool PlayToEnd(IGraphBuilder* g) {
  ComPtr<IMediaEvent> events;
  if (FAILED(g->QueryInterface(IID_PPV_ARGS(&events))) || FAILED(RunGraphNow(g))) return false;
  // Polls for at most 15 seconds. Window messages are pumped on every pass because the test's
  // thread must go on serving them while the graph plays, and the event queue is then drained
  // without waiting.
  return WaitUntil(
      [&] {
        Pump();
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
          // The parameters of every event are freed, including the completion event, so this comes
          // before the check that may return.
          events->FreeEventParams(code, p1, p2);
          if (code == EC_COMPLETE) return true;
        }
        return false;
      },
      15000);
}

[[maybe_unused]] bool DoublesAllReleased() {
  HMODULE doubles = GetModuleHandleW(L"PlatformDoubles.dll");
  // If the library was never loaded, no object of it can be left. The handle lookup adds no
  // reference, so asking does not itself keep the library in memory.
  if (!doubles) return true;
  auto canUnload =
      reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(doubles, "DllCanUnloadNow")));
  // S_OK means that the library counts no living objects, so a reference leaked by the chain makes
  // this false. A missing export counts as a failure too.
  return canUnload && canUnload() == S_OK;
}

// Adds to the shared graph fixture a live tuner graph with a source in the demultiplexer's slot,
// an empty player graph, and a check that a teardown emptied the whole chain.
class PlayerChain : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    g_OwnFilters = DefaultOwnFilters();
  }
  void TearDown() override {
    g_OwnFilters = DefaultOwnFilters();
    SetEnvironmentVariableW(kLine21AbsentVariable, nullptr);
    GraphFixture::TearDown();
  }

  // The tuner graph of a live view: the source stands in for the demultiplexer (slot 16).
  CAvSource* LiveTunerGraph() {
    // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
    // nothing.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->tunerGraph)),
              S_OK);
    CAvSource* source = CAvSource::Create(Fixture("player/captions.m2v"), Fixture("demux/audio.ac3"), true);
    EXPECT_EQ(graph->tunerGraph->AddFilter(source->Filter(), L"Demux"), S_OK);
    // The slot needs a reference of its own besides the one the caller holds.
    // ReleaseLiveTunerGraph gives back both, through ReleaseSlot and through Release.
    source->AddRef();
    SetSlotFilter(*graph, kSlotDemux, source->Filter());
    return source;
  }
  void ReleaseLiveTunerGraph(CAvSource* source) {
    // The graph is stopped before its filter is taken out, and the graph itself goes last. Call
    // this after DestroyPlayerGraph, since the live chain is built into this same graph.
    StopGraphNow(graph->tunerGraph);
    graph->tunerGraph->RemoveFilter(source->Filter());
    ReleaseSlot(*graph, kSlotDemux);
    source->Release();
    ReleaseAndNull(graph->tunerGraph);
  }
  void NewPlayerGraph() {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->playerGraph)),
              S_OK);
  }
  // Every slot of the player chain is empty.
  void ExpectNoChain() {
    // Besides the slots, the audio renderer, the recorded renderer type, the player state and the
    // global video window must be back at their empty values. Tests call this after a teardown as
    // well as after a failed build.
    for (int slot : {kSlotMpeg2Source, kSlotStreamBufferSource, kSlotTextRenderer, kSlotVideoTee, kSlotCaptionParser,
                     kSlotLine21Decoder, kSlotVideoDecoder, kSlotAudioDecoder, kSlotOverlayMixer, kSlotVideoRenderer})
      EXPECT_EQ(graph->filterSlots[slot], nullptr) << "slot " << slot;
    EXPECT_EQ(graph->audioRenderer, nullptr);
    EXPECT_EQ(graph->rendererType, 0u);
    EXPECT_EQ(graph->playerState, 0);
    EXPECT_EQ(g_VideoWindow, nullptr);
  }
};

#ifdef QUILLON_WITHOUT_PLINTH
// This program has no Plinth.dll beside it. The test runs in the folder of the other player
// test, which has one: a library of that name in the current folder is not loaded.
TEST_F(PlayerChain, WithoutPlinthThePictureStillPassesTheTee) {
  // Establishes that the library does lie in the current folder. Only then does the
  // module-not-found message below prove that the folder was not searched.
  EXPECT_NE(GetFileAttributesW(L"Plinth.dll"), INVALID_FILE_ATTRIBUTES);
  manager.options.RendererType = 6;
  CAvSource* source = LiveTunerGraph();
  // A missing caption parser is reported but does not fail the build: the result is S_OK, with one
  // message.
  ASSERT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), S_OK);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not create CC parser. Error: ERROR_MOD_NOT_FOUND"});
  IGraphBuilder* g = graph->tunerGraph;
  EXPECT_EQ(FindFilter(g, L"CCParser"), nullptr);
  EXPECT_EQ(FindFilter(g, L"Line 21 Decoder 2"), nullptr);
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"Video Tee");
  // The tee stays in the path although only the decoder hangs on it, so source and decoder are
  // both checked against it.
  EXPECT_EQ(PeerOf(FindFilter(g, kTestVideoDecoderName).Get(), L"Video Input"), L"Video Tee");
  ASSERT_TRUE(RunUntilPictures(g, 10));
  StopGraphNow(g);
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  ExpectNoChain();
  EXPECT_EQ(FilterNames(g), std::vector<std::wstring>{L"Demux"});
  ReleaseLiveTunerGraph(source);
}
#else

TEST_F(PlayerChain, LiveChainWithCaptionsRunsAndGoesAgain) {
  CAvSource* source = LiveTunerGraph();
  // Streams the first reported message when the build fails, and guards against an empty list,
  // which could not be indexed.
  ASSERT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  // A chain of type 1 is built into the tuner graph itself, so the graph examined from here on
  // also contains the source.
  EXPECT_EQ(graph->playerState, 1);
  EXPECT_EQ(graph->rendererType, 6u);
  IGraphBuilder* g = graph->tunerGraph;
  EXPECT_EQ(FilterNames(g),
            (std::vector<std::wstring>{L"Audio Renderer", L"CCParser", L"Demux", L"Line 21 Decoder 2",
                                       kTestAudioDecoderName, kTestVideoDecoderName, L"VMR 9", L"Video Tee"}));
  // The picture passes the video tee to the decoder and to the caption parser, whose Line 21
  // picture goes to the renderer's second stream.
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"Video Tee");
  EXPECT_EQ(PeerOf(source->Filter(), L"Audio"), kTestAudioDecoderName);
  EXPECT_EQ(PeerOf(FindFilter(g, kTestVideoDecoderName).Get(), L"Video Input"), L"Video Tee");
  EXPECT_EQ(PeerOf(FindFilter(g, L"CCParser").Get(), L"MPEG-2 Video ES"), L"Video Tee");
  // The caption picture goes to the renderer's second stream where it has one; Wine's VMR-9
  // keeps a single input whatever the number of streams it is given.
  const bool secondStream = PinNames(FindFilter(g, L"VMR 9").Get()).size() > 1;
  EXPECT_EQ(PeerOf(FindFilter(g, L"Line 21 Decoder 2").Get(), L"Line21 Out"), secondStream ? L"VMR 9" : L"");
  EXPECT_EQ(PeerOf(FindFilter(g, kTestVideoDecoderName).Get(), L"Video Output"), L"VMR 9");
  EXPECT_EQ(PeerOf(FindFilter(g, kTestAudioDecoderName).Get(), L"Audio Output"), L"Audio Renderer");
  // Captions follow the view flag.
  ComPtr<IAMLine21Decoder> line21;
  ASSERT_EQ(FindFilter(g, L"Line 21 Decoder 2")
                ->QueryInterface(IID_IAMLine21Decoder, reinterpret_cast<void**>(line21.GetAddressOf())),
            S_OK);
  // Starts as On, so that the Off expected next can only come from the decoder.
  AM_LINE21_CCSTATE state = AM_L21_CCSTATE_On;
  line21->GetServiceState(&state);
  EXPECT_EQ(state, AM_L21_CCSTATE_Off);
  EXPECT_EQ(graph->SetCaptions(true), S_OK);
  line21->GetServiceState(&state);
  EXPECT_EQ(state, AM_L21_CCSTATE_On);
  // The interface keeps its filter alive, so it is dropped before the teardown and the check for
  // leftover objects at the end.
  line21.Reset();

  ASSERT_TRUE(RunUntilPictures(g, 10));
  EXPECT_EQ(StateOf(g), State_Running);
  LONG received = 0, delivered = 0;
  // Sound is checked by what the audio decoder delivered, since a picture count alone would not
  // reveal a silent branch.
  ASSERT_TRUE(Counts(g, kTestAudioDecoderName, &received, &delivered));
  EXPECT_GT(delivered, 0);
  // The caption parser hands the pictures' caption pairs to the Line 21 decoder.
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Caption data may arrive later than the first pictures, so the counter is polled while
        // messages are served, until five samples have come in.
        Pump();
        return Counts(g, L"Line 21 Decoder 2", &received, &delivered) && received >= 5;
      },
      5000))
      << received;
  StopGraphNow(g);

  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  // The chain shared the tuner graph, so teardown has to pick out its own filters and leave the
  // source in place.
  ExpectNoChain();
  // The rest of the tuner graph stays.
  EXPECT_EQ(FilterNames(g), std::vector<std::wstring>{L"Demux"});
  // With the decoder gone, switching captions reports a null pointer error instead of silently
  // succeeding.
  EXPECT_EQ(graph->SetCaptions(true), E_POINTER);
  ReleaseLiveTunerGraph(source);
  // Asked only after the tuner graph and the source are released, because anything still held
  // would count as a leftover.
  EXPECT_TRUE(DoublesAllReleased());
}

TEST_F(PlayerChain, WithoutTheLine21DecoderThePictureStillPassesTheTee) {
  // The variable makes creating the decoder fail as an unregistered class would. It is set before
  // the build and removed in TearDown.
  SetEnvironmentVariableW(kLine21AbsentVariable, L"1");
  CAvSource* source = LiveTunerGraph();
  ASSERT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), S_OK);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not create Line 21 Decoder. Error: REGDB_E_CLASSNOTREG"});
  IGraphBuilder* g = graph->tunerGraph;
  EXPECT_EQ(FindFilter(g, L"Line 21 Decoder 2"), nullptr);
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"Video Tee");
  EXPECT_EQ(PeerOf(FindFilter(g, kTestVideoDecoderName).Get(), L"Video Input"), L"Video Tee");
  // Pictures must still flow through the tee when the caption branch is incomplete.
  ASSERT_TRUE(RunUntilPictures(g, 10));
  StopGraphNow(g);
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  ExpectNoChain();
  EXPECT_EQ(FilterNames(g), std::vector<std::wstring>{L"Demux"});
  ReleaseLiveTunerGraph(source);
}

TEST_F(PlayerChain, RendererType5HasNoCaptionChain) {
  // Type 5 builds neither tee nor caption parser, so the source's video pin connects straight to
  // the decoder.
  manager.options.RendererType = 5;
  CAvSource* source = LiveTunerGraph();
  ASSERT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  IGraphBuilder* g = graph->tunerGraph;
  EXPECT_EQ(FindFilter(g, L"Video Tee"), nullptr);
  EXPECT_EQ(FindFilter(g, L"CCParser"), nullptr);
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), kTestVideoDecoderName);
  EXPECT_EQ(PeerOf(FindFilter(g, kTestVideoDecoderName).Get(), L"Video Output"), L"VMR 9");
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  ExpectNoChain();
  ReleaseLiveTunerGraph(source);
}

// Both renderer types fail part way through the build, after other filters may have been added.
// The build has to take its own work back, and the expected graph is again the source alone.
TEST_F(PlayerChain, RendererTypesWineCannotRunLeaveNothingBehind) {
  struct Case {
    uint32_t type;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {4, {"Could not set VMR-7 number of streams. Error: E_NOTIMPL"}},
      {7, {"Setting EVR rendering mode failed. Error: E_NOTIMPL"}},
  };
  CAvSource* source = LiveTunerGraph();
  for (const Case& c : cases) {
    // Messages collect across builds. Clearing them lets each case compare the complete list.
    Boxes().clear();
    manager.options.RendererType = c.type;
    EXPECT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), E_FAIL);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(FilterNames(graph->tunerGraph), std::vector<std::wstring>{L"Demux"}) << c.type;
    // An empty peer name means the pin is unconnected. The next case builds on the same source, so
    // a connection left over here would disturb it.
    EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"");
    ExpectNoChain();
  }
  ReleaseLiveTunerGraph(source);
}

TEST_F(PlayerChain, TeardownFollowsTheTypeTheChainWasBuiltWith) {
  CAvSource* source = LiveTunerGraph();
  ASSERT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), S_OK);
  // Type 5 has no tee and no caption parser. A teardown that went by this option would leave them
  // in the graph; the type recorded in the engine at build time still names them.
  manager.options.RendererType = 5;  // the settings dialog changed it meanwhile
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  EXPECT_EQ(FilterNames(graph->tunerGraph), std::vector<std::wstring>{L"Demux"});
  ExpectNoChain();
  ReleaseLiveTunerGraph(source);
}

TEST_F(PlayerChain, ADamagedAudioDecoderNameIsRefusedAndTheChainUndone) {
  // The decoder name does not parse, so the build ends with E_FAIL and one message, and the
  // filters added up to then are removed. The expected message ends with a line break, unlike the
  // other build messages here.
  SetName(manager.audioDecoder, u"clsid:98FBD4CA-4A93-4D36-A049-B32FB60D22B7");
  CAvSource* source = LiveTunerGraph();
  EXPECT_EQ(graph->BuildPlayerGraph(graph->tunerGraph, 1, nullptr), E_FAIL);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid audio decoder. Error: MK_E_SYNTAX\n"});
  EXPECT_EQ(FilterNames(graph->tunerGraph), std::vector<std::wstring>{L"Demux"});
  ExpectNoChain();
  ReleaseLiveTunerGraph(source);
}

TEST_F(PlayerChain, ExtensionsAreMatchedExactly) {
  NewPlayerGraph();
  struct Case {
    int type;
    const wchar_t* path;
  };
  // For type 3 the rows show that upper case, an unlisted extension and a dot in the folder name
  // alone are all refused. Type 2 refuses .mpg and the upper-case list extension, and types 0 and
  // 4 refuse a path that type 3 would take.
  const Case cases[] = {{3, L"C:\\rec\\show.MPG"}, {3, L"C:\\rec\\show.DVR-MS"}, {3, L"C:\\rec\\show.ts"},
                        {3, L"C:\\rec.mpg\\show"}, {2, L"C:\\buffer\\x.mpg"},    {2, L"C:\\buffer\\x.LST"},
                        {4, L"C:\\rec\\show.mpg"}, {0, L"C:\\rec\\show.mpg"}};
  for (const Case& c : cases) {
    EXPECT_EQ(graph->BuildPlayerGraph(graph->playerGraph, c.type, c.path), E_FAIL);
    // The refusal leaves nothing in the graph, so one graph can serve all rows.
    EXPECT_TRUE(FilterNames(graph->playerGraph).empty());
    EXPECT_EQ(graph->playerState, 0);
  }
  // Refusing an extension is silent: only the return value tells the caller.
  EXPECT_TRUE(Boxes().empty());
  // The path would be acceptable for type 3, so the error is due to the null graph.
  EXPECT_EQ(graph->BuildPlayerGraph(nullptr, 3, L"x.mpg"), E_POINTER);
  // No chain was built and so no teardown follows; the test releases the graph it created.
  ReleaseAndNull(graph->playerGraph);
}

// A sink graph that records the elementary streams (and a channel info stream) through the
// stream buffer sink double: into the stub file, and into a recording while the recorder runs.
class SinkGraph {
 public:
  SinkGraph(bool withChannelInfo) {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    source = CAvSource::Create(Fixture("demux/video.m2v"), Fixture("demux/audio.ac3"), false);
    graph->AddFilter(source->Filter(), L"Source");
    CoCreateInstance(CLSID_StreamBufferSink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&sink));
    graph->AddFilter(sink.Get(), L"SB Sink");
    // Each call connects one more pair of pins, so the two calls cover video and audio.
    ConnectFiltersWithType(source->Filter(), sink.Get(), nullptr);
    ConnectFiltersWithType(source->Filter(), sink.Get(), nullptr);
    if (withChannelInfo) {
      // The now-playing record the text source sends, once a second.
      NowPlayingRecord record = {};
      record.physicalChannel = 31;
      record.major = 5;
      record.minor = 1;
      wcscpy(record.title, L"Quillon Test Show");
      uint8_t sample[kChannelInfoMaxBytes];
      // The encoded length is not the size of the array. It sets the sample size too, so that the
      // source splits the data exactly between the records.
      size_t length = EncodeChannelInfo(record, sample);
      PushSourceConfig config;
      config.type.SetType(&MEDIATYPE_ChannelInfo);
      // Two copies at 10,000,000 units each make a text stream of two seconds.
      for (int i = 0; i < 2; ++i) config.data.insert(config.data.end(), sample, sample + length);
      config.sampleSize = long(length);
      config.sampleDuration = 10000000;
      text = CPushSource::Create(config);
      // This reference is the one the destructor gives back, and it keeps the source valid while
      // the test uses the object.
      text->AddRef();
      graph->AddFilter(text->Filter(), L"Text Source");
      ConnectFiltersWithType(text->Filter(), sink.Get(), nullptr);
    }
    RegCreateKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Quillon DVR (x64)", &key);
    ComPtr<IStreamBufferInitialize> initialize;
    sink.As(&initialize);
    // The sink gets its registry key here, before any test locks the profile or creates a
    // recorder.
    initialize->SetHKEY(key);
    sink.As(&buffer);
  }
  ~SinkGraph() {
    // The graph stops first, then the extra interfaces on the recorder and sink go, then the
    // filters leave the graph. The key is closed last, after the sink that was given it has been
    // released.
    StopGraphNow(graph.Get());
    recorder.Reset();
    buffer.Reset();
    graph->RemoveFilter(sink.Get());
    sink.Reset();
    graph->RemoveFilter(source->Filter());
    source->Release();
    if (text) {
      graph->RemoveFilter(text->Filter());
      text->Release();
    }
    graph.Reset();
    RegCloseKey(key);
  }
  // Records the whole stream into `path` and ends the recording once the sink has written every
  // stream to its end.
  void Record(const std::wstring& path) {
    DeleteFileW(path.c_str());  // left behind by a run that ended half-way
    ComPtr<IUnknown> made;
    ASSERT_EQ(buffer->CreateRecorder(path.c_str(), RECORDING_TYPE_CONTENT, &made), S_OK);
    ASSERT_EQ(made.As(&recorder), S_OK);
    REFERENCE_TIME start = 0;
    // The recorder starts before the graph runs, so the recording begins with the first sample. A
    // later start could lose pictures that the playback test counts.
    ASSERT_EQ(recorder->Start(&start), S_OK);
    ASSERT_TRUE(SUCCEEDED(RunGraphNow(graph.Get())));
    ComPtr<IPlatformDoubleStats> stats;
    ASSERT_EQ(sink->QueryInterface(IID_IPlatformDoubleStats, reinterpret_cast<void**>(stats.GetAddressOf())), S_OK);
    // A text source adds a third stream to video and audio, and the wait has to cover it as well.
    const LONG streams = text ? 3 : 2;
    LONG written = 0, ended = 0;
    // Waits until every stream has reached its end at the sink. Stopping the recorder earlier
    // would cut off samples still on their way.
    ASSERT_TRUE(WaitUntil([&] { return SUCCEEDED(stats->GetCounts(&written, &ended)) && ended >= streams; }, 10000))
        << ended << " of " << streams << " streams ended";
    EXPECT_GE(source->VideoPin()->Delivered(), 30);
    ASSERT_EQ(recorder->Stop(0), S_OK);
  }

  ComPtr<IGraphBuilder> graph;
  CAvSource* source = nullptr;
  CPushSource* text = nullptr;
  ComPtr<IBaseFilter> sink;
  ComPtr<IStreamBufferSink> buffer;
  ComPtr<IStreamBufferRecordControl> recorder;
  HKEY key = nullptr;
};

TEST_F(PlayerChain, TheTimeShiftBufferPlaysFromTheStreamBufferWhileItGrows) {
  const std::wstring stub = TempPath(L"quillon dvr-ms stub test.tmp");
  SinkGraph sink(false);
  // The profile is locked to the stub file before the sink graph runs; the player then opens that
  // same file while the sink is still at work.
  ASSERT_EQ(sink.buffer->LockProfile(stub.c_str()), S_OK);
  ASSERT_TRUE(SUCCEEDED(RunGraphNow(sink.graph.Get())));

  NewPlayerGraph();
  ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 2, stub.c_str()), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(graph->playerState, 2);
  // Marks the stream buffer as the source, which is what the seeking and rate calls go by.
  EXPECT_EQ(graph->playerSourceIsStreamBuffer, 1);
  IGraphBuilder* g = graph->playerGraph;
  ComPtr<IBaseFilter> source = FindFilter(g, L"StreamBufferSource");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(PeerOf(source.Get(), L"DVR Out - 1"), L"Video Tee");
  EXPECT_EQ(PeerOf(source.Get(), L"DVR Out - 2"), kTestAudioDecoderName);
  // No channel info stream: the text renderer is there, unconnected.
  EXPECT_NE(FindFilter(g, L"text renderer"), nullptr);
  EXPECT_EQ(PeerOf(FindFilter(g, L"text renderer").Get(), L"In"), L"");
  ASSERT_TRUE(RunUntilPictures(g, 10));
  EXPECT_EQ(StateOf(g), State_Running);
  StopGraphNow(g);

  // The player graph's events reach the main window; a video size change reads the renderer's
  // picture format and places the picture again through the installed steps.
  InstallGraphHooks();
  // The width known before the event, so that the 128 expected later can only come from handling
  // it.
  EXPECT_EQ(graph->videoFormat[0].width, 704);
  ComPtr<IMediaEventSink> notify;
  ASSERT_EQ(g->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(notify.GetAddressOf())), S_OK);
  // The new size travels in one parameter, width in the low word and height in the high word.
  notify->Notify(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(128, 96), 0);
  EXPECT_TRUE(WaitUntil(
      [&] {
        MSG msg;
        // Takes only this one message for the main window from the queue. The handler is called
        // directly, and the test goes on as soon as one such message has been handled.
        while (PeekMessageW(&msg, main, WM_PLAYER_GRAPH_EVENT, WM_PLAYER_GRAPH_EVENT, PM_REMOVE)) {
          HandleSourceGraphEvents();
          return true;
        }
        return false;
      },
      5000));
  EXPECT_EQ(graph->videoFormat[0].width, 128);
  EXPECT_EQ(graph->videoFormat[0].height, 96);
  RECT placed;
  GetWindowRect(g_VideoWindow, &placed);
  SIZE client = ClientSize();
  RECT expected;
  // 128 by 96 is a 4:3 picture, so the video window should fill the largest 4:3 rectangle in the
  // client area.
  FitAspectRect(&expected, {0, 0, client.cx, client.cy}, 4, 3);
  // Only width and height are compared: the window rectangle is in screen coordinates, the
  // expected one is relative to the client area.
  EXPECT_EQ(placed.right - placed.left, expected.right - expected.left);
  EXPECT_EQ(placed.bottom - placed.top, expected.bottom - expected.top);
  // This interface belongs to the graph and would keep it alive beyond the teardown.
  notify.Reset();
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  EXPECT_EQ(graph->playerGraph, nullptr);
  ExpectNoChain();
  DeleteFileW(stub.c_str());
}

TEST_F(PlayerChain, ARecordingPlaysToItsEndWithItsChannelInfo) {
  const std::wstring stub = TempPath(L"quillon dvr-ms stub test2.tmp");
  const std::wstring recording = TempPath(L"quillon recording test.dvr-ms");
  {
    // The block ends the sink graph before playback starts, so its destructor has released the
    // recorder and the sink when the player opens the recording.
    SinkGraph sink(true);
    ASSERT_EQ(sink.buffer->LockProfile(stub.c_str()), S_OK);
    sink.Record(recording);
  }
  NewPlayerGraph();
  ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 3, recording.c_str()), S_OK)
      << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(graph->playerState, 3);
  IGraphBuilder* g = graph->playerGraph;
  // The third output exists because the sink was built with channel info; it leads to the text
  // renderer.
  EXPECT_EQ(PeerOf(FindFilter(g, L"StreamBufferSource").Get(), L"DVR Out - 3"), L"text renderer");
  // Playing to the end comes before counting, since the total is final only after the completion
  // event.
  EXPECT_TRUE(PlayToEnd(g));
  LONG received = 0, delivered = 0;
  ASSERT_TRUE(Counts(g, kTestVideoDecoderName, &received, &delivered));
  EXPECT_EQ(delivered, 30);  // every picture of the recording
  // The recording's now-playing record reached the text renderer.
  ComPtr<ITextRenderer> text;
  ASSERT_EQ(FindFilter(g, L"text renderer")->QueryInterface(IID_PPV_ARGS(&text)), S_OK);
  // Starts zeroed, so the title and number compared below must come from the renderer.
  NowPlayingRecord shown = {};
  REFERENCE_TIME at = 0;
  EXPECT_EQ(text->GetChannelInfo(&shown, &at), S_OK);
  EXPECT_STREQ(shown.title, L"Quillon Test Show");
  EXPECT_EQ(shown.major, 5);
  // Released before the teardown, so that this interface does not hold the text renderer.
  text.Reset();
  StopGraphNow(g);
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  ExpectNoChain();
  EXPECT_TRUE(DoublesAllReleased());
  DeleteFileW(stub.c_str());
  DeleteFileW(recording.c_str());
}

TEST_F(PlayerChain, AProgramStreamRecordingPlaysThroughTheMpeg2Source) {
  // An ffmpeg-made program stream (MPEG-2 video, AC-3 in sub-stream 0x80) as a recording.
  const std::wstring recording = TempPath(L"quillon recording test.mpg");
  WriteBytes(recording, Fixture("demux/av.vob"));

  NewPlayerGraph();
  ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 3, recording.c_str()), S_OK)
      << (Boxes().empty() ? "" : Boxes()[0]);
  // The same player type, 3, uses a different source here: the .mpg extension leads to the MPEG-2
  // source, and the stream buffer flag stays 0.
  EXPECT_EQ(graph->playerSourceIsStreamBuffer, 0);
  IGraphBuilder* g = graph->playerGraph;
  ComPtr<IBaseFilter> source = FindFilter(g, L"MPEG-2 Source");
  ASSERT_NE(source, nullptr);
  // The filter in the graph and the one in the slot must be the same object, because teardown
  // works from the slots.
  EXPECT_EQ(source.Get(), SlotFilter(*graph, kSlotMpeg2Source));
  EXPECT_EQ(PeerOf(source.Get(), L"Video"), L"Video Tee");
  EXPECT_EQ(PeerOf(source.Get(), L"Audio"), kTestAudioDecoderName);
  EXPECT_EQ(PeerOf(source.Get(), L"Text"), L"text renderer");
  EXPECT_TRUE(PlayToEnd(g));
  LONG received = 0, delivered = 0;
  ASSERT_TRUE(Counts(g, kTestVideoDecoderName, &received, &delivered));
  EXPECT_EQ(delivered, 30);
  // Drops the test's own reference first, so that the teardown can really free the source and the
  // file it plays.
  source.Reset();
  StopGraphNow(g);
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  ExpectNoChain();
  DeleteFileW(recording.c_str());
}

TEST_F(PlayerChain, TheTimeShiftListPlaysFromTheGraphsOwnBufferPath) {
  // A recording list of one program-stream file, as the own time-shift sink writes it.
  const std::wstring segment = TempPath(L"quillon segment test.mpg");
  const std::wstring list = TempPath(L"quillon buffer test.lst");
  WriteBytes(segment, Fixture("demux/av.vob"));
  RecordingList ring;
  ring.count = 1;
  // The list stores names as 16-bit units; wchar_t has the same width on Windows, so each unit is
  // copied over without conversion.
  for (size_t i = 0; i < segment.size(); ++i) ring.names[0][i] = char16_t(segment[i]);
  std::vector<BYTE> bytes(kRecordingListBytes);
  SerializeRecordingList(ring, bytes.data());
  WriteBytes(list, bytes);

  wcscpy(graph->bufferPath, list.c_str());
  NewPlayerGraph();
  // The path argument points into the engine's own bufferPath, so the build must not overwrite
  // that buffer before it has finished reading it.
  ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 2, graph->bufferPath), S_OK)
      << (Boxes().empty() ? "" : Boxes()[0]);
  IGraphBuilder* g = graph->playerGraph;
  EXPECT_EQ(graph->playerState, 2);
  // Type 2 does not by itself mean the stream buffer: a .lst path plays through the MPEG-2 source.
  EXPECT_NE(FindFilter(g, L"MPEG-2 Source"), nullptr);
  ASSERT_TRUE(RunUntilPictures(g, 10));
  StopGraphNow(g);
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  ExpectNoChain();
  DeleteFileW(list.c_str());
  DeleteFileW(segment.c_str());
}

TEST_F(PlayerChain, AFileThatCannotBeLoadedIsReported) {
  NewPlayerGraph();
  // The extension is accepted here, so the build gets as far as loading. Unlike a refused
  // extension, this failure is reported, and the source already added is taken out again.
  EXPECT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 3, L"C:\\no such folder\\show.dvr-ms"), E_FAIL);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Player can not load file \"C:\\no such folder\\show.dvr-ms\". Error: ERROR_PATH_NOT_FOUND"});
  EXPECT_TRUE(FilterNames(graph->playerGraph).empty());
  ExpectNoChain();
  // A failed build leaves the player graph itself in place for its creator to release.
  ReleaseAndNull(graph->playerGraph);
}

#endif  // QUILLON_WITHOUT_PLINTH

}  // namespace
