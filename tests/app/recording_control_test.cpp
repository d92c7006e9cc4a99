// Recording control on a time-shift tuner graph's recording side in Wine graphs: for format 0
// a feed standing in for the demultiplexer writes through the video analyzer into the own
// time-shift sink, for format 1 an elementary-stream source writes into the stream buffer sink
// double; beside them a transport stream goes into the "TS Sink". The files are checked by name
// (the local date of the run), number suffix and content, and the graph's state and slots after
// each injected failure.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "tests/app/error_box_recorder.h"
#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/graph_hooks.h"
#include "app/own_filters.h"
#include "app/tuner_manager.h"
#include "dshow/sdk/stream_buffer.h"
#include "filters/time_shift_sink.h"
#include "filters/time_shift_writer.h"
#include "filters/video_analyzer.h"
#include "tests/app/recording_test_support.h"
#include "tests/doubles/av_source.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/files_in.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/feed_source.h"

namespace {

using feed::CFeedSource;
using Microsoft::WRL::ComPtr;
using namespace recording_test;


Bytes Fixture(const char* name) {
  std::string path = std::string(QUILLON_FIXTURES) + "/" + name;
  std::vector<BYTE> data;
  CPushSource::LoadFile(std::wstring(path.begin(), path.end()).c_str(), &data);
  return data;
}

void WriteAll(const std::wstring& name, const std::string& text) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(name);
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Its files and the folder itself.
void RemoveFolder(const std::wstring& folder) {
  EmptyFolder(folder);
  RemoveDirectoryW(folder.c_str());
}

class RecordingControl : public ::testing::Test {
 protected:
  void SetUp() override {
    Boxes().clear();
    SetErrorBoxSink(&kRecorder);
    InitTunerManager(&manager);
    g_tunerManager = &manager;
    graph = new CBDAFilterGraph();
    manager.graphs[0] = graph;
    manager.graphCount = 1;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = std::wstring(temp) + L"quillon-recordings-" + std::wstring(test.begin(), test.end());
    RemoveFolder(folder);
    SetFolder(folder);
    ts = Fixture("demux/av.ts");
    video = Fixture("demux/video.m2v");
    ac3 = Fixture("demux/audio.ac3");
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->tunerGraph)),
              S_OK);
  }
  void TearDown() override {
    ComPtr<IMediaControl> control;
    graph->tunerGraph->QueryInterface(IID_PPV_ARGS(&control));
    control->Stop();
    for (IBaseFilter* filter : held) {
      graph->tunerGraph->RemoveFilter(filter);
      filter->Release();
    }
    for (int slot : {kSlotStreamSink, kSlotStreamBufferSink, kSlotTimeShiftSink, kSlotRecorder})
      ReleaseSlot(*graph, slot);
    ReleaseAndNull(graph->tunerGraph);
    graph->tunerState = 0;
    delete graph;
    g_tunerManager = nullptr;
    SetErrorBoxSink(nullptr);
    RemoveFolder(folder);
    DeleteFileW(folder.c_str());
    if (!stub.empty()) DeleteFileW(stub.c_str());
  }

  void SetFolder(const std::wstring& path) {
    std::fill(std::begin(manager.options.RecordingsFolder), std::end(manager.options.RecordingsFolder), u'\0');
    std::copy(path.begin(), path.begin() + std::min<size_t>(path.size(), 259), manager.options.RecordingsFolder);
  }
  IBaseFilter* Add(IBaseFilter* filter, const wchar_t* name) {
    EXPECT_EQ(graph->tunerGraph->AddFilter(filter, name), S_OK);
    held.push_back(filter);
    return filter;
  }
  IBaseFilter* Make(LPFNNewCOMObject create, const wchar_t* name) {
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CreateFilterInstance(create, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    return Add(filter, name);
  }
  // The whole transport stream into the "TS Sink" (slot 4) once the graph runs.
  void StreamCopySide() {
    PushSourceConfig config;
    config.type.majortype = MEDIATYPE_Stream;
    config.type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
    config.data = ts;
    config.sampleSize = 188 * 64;
    config.timed = false;
    CPushSource* source = CPushSource::Create(config);
    source->AddRef();
    Add(source, L"Tuner");
    IBaseFilter* sink = Make(DefaultOwnFilters().streamSink, L"TS Sink");
    sink->AddRef();
    SetSlotFilter(*graph, kSlotStreamSink, sink);
    ASSERT_EQ(ConnectFiltersWithType(source, sink, nullptr), S_OK);
    streamCopy = source;
  }
  // Format 0: feed -> analyzer -> own time-shift sink (slot 7), writing its ring.
  void OwnSinkSide() {
    feed = new CFeedSource();
    feed->AddRef();
    Add(feed, L"Demux");
    IBaseFilter* analyzer = Make(CVideoAnalyzer::CreateInstance, L"Video Analyzer");
    IBaseFilter* sink = Make(CTimeShiftSink::CreateInstance, L"Time Shift Sink");
    sink->AddRef();
    SetSlotFilter(*graph, kSlotTimeShiftSink, sink);
    ASSERT_EQ(ConnectFiltersWithType(feed, analyzer, nullptr), S_OK);
    ASSERT_EQ(ConnectFiltersWithType(analyzer, sink, nullptr), S_OK);
    ASSERT_EQ(ConnectFiltersWithType(feed, sink, nullptr), S_OK);  // audio
    ASSERT_EQ(ConnectFiltersWithType(feed, sink, nullptr), S_OK);  // channel info
    ComPtr<IFileSinkFilter> file;
    ASSERT_EQ(sink->QueryInterface(IID_PPV_ARGS(&file)), S_OK);
    ASSERT_EQ(file->SetFileName((folder + L"\\..\\quillon-recordings-buffer.lst").c_str(), nullptr), S_OK);
    graph->timeShiftSinkKind = 0;
    graph->tunerState = 32;
  }
  // Format 1: elementary streams -> stream buffer sink double (slot 5) with its profile locked.
  void StreamBufferSide(bool lockProfile = true) {
    CAvSource* source = CAvSource::Create(video, ac3, false);
    Add(source->Filter(), L"Demux");
    elementary = source;
    IBaseFilter* sink = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StreamBufferSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&sink)),
              S_OK);
    Add(sink, L"SB Sink");
    sink->AddRef();
    SetSlotFilter(*graph, kSlotStreamBufferSink, sink);
    ASSERT_EQ(ConnectFiltersWithType(source->Filter(), sink, nullptr), S_OK);
    ASSERT_EQ(ConnectFiltersWithType(source->Filter(), sink, nullptr), S_OK);
    ComPtr<IStreamBufferInitialize> initialize;
    ASSERT_EQ(sink->QueryInterface(IID_PPV_ARGS(&initialize)), S_OK);
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\Quillon DVR (x64)", &key), ERROR_SUCCESS);
    initialize->SetHKEY(key);
    RegCloseKey(key);
    ComPtr<IStreamBufferSink> buffer;
    ASSERT_EQ(sink->QueryInterface(IID_PPV_ARGS(&buffer)), S_OK);
    stub = folder + L"\\..\\quillon-recordings-stub.tmp";
    DeleteFileW(stub.c_str());
    if (lockProfile) {
      ASSERT_EQ(buffer->LockProfile(stub.c_str()), S_OK);
    }
    graph->timeShiftSinkKind = 1;
    graph->tunerState = 32;
  }
  void Run() {
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->tunerGraph->QueryInterface(IID_PPV_ARGS(&control)), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
  }
  void Stop() {
    ComPtr<IMediaControl> control;
    graph->tunerGraph->QueryInterface(IID_PPV_ARGS(&control));
    control->Stop();
  }
  // Passes of the fixture streams into the own sink, written out.
  bool Feed(int passes) {
    const REFERENCE_TIME pass = REFERENCE_TIME((video.size() + 3999) / 4000) * 400000;
    feed->Feed(feed::Interleave(video, ac3, {}, passes, fed * pass));
    fed += passes;
    auto* sink = static_cast<CTimeShiftSink*>(SlotFilter(*graph, kSlotTimeShiftSink));
    return WaitUntil([&] { return feed->Delivered() == feed->Count(); }, 10000) &&
           sink->Writer()->WaitUntilWritten(10000);
  }
  std::wstring Path(const std::wstring& name) const { return folder + L"\\" + name; }
  std::wstring RecordingPath() const { return graph->recordingPath; }

  ComScope com;
  TunerManager manager;
  CBDAFilterGraph* graph = nullptr;
  std::wstring folder, stub;
  Bytes ts, video, ac3;
  std::vector<IBaseFilter*> held;
  CFeedSource* feed = nullptr;
  CAvSource* elementary = nullptr;
  IBaseFilter* streamCopy = nullptr;
  HKEY key = nullptr;
  int fed = 0;
};

TEST_F(RecordingControl, OwnSinkRecordsBesideItsRingWithTheStreamCopy) {
  manager.options.WholeTransportStream = 1;
  StreamCopySide();
  OwnSinkSide();
  ASSERT_FALSE(Exists(folder));
  const std::wstring day = Today();

  // No folder yet and no file: the folder is made and the name is the date alone.
  ASSERT_EQ(graph->StartRecording(L""), S_OK);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(graph->tunerState, 48);
  EXPECT_EQ(RecordingPath(), Path(day + L".mpg"));
  EXPECT_TRUE(Exists(Path(day + L".ts")));
  Run();
  ASSERT_TRUE(Feed(3));
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(Path(day + L".ts")).size() == ts.size(); }));
  ASSERT_EQ(graph->StopRecording(), S_OK);
  EXPECT_EQ(graph->tunerState, 32);
  ASSERT_TRUE(Feed(1));  // the ring goes on; the recording has ended
  const Bytes first = ReadAll(Path(day + L".mpg"));
  ASSERT_GT(first.size(), video.size());
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0, 0, 1, 0xBA})) << "a program stream";
  EXPECT_TRUE(Closed(Path(day + L".mpg")));
  EXPECT_TRUE(Closed(Path(day + L".ts")));
  EXPECT_EQ(ReadAll(Path(day + L".ts")), ts) << "the whole transport stream";
  Stop();

  // The same name again takes " %2d" numbers: two blanks before a one-digit number. A ".ts"
  // alone takes a number too, since the copy would replace it.
  WriteAll(Path(day + L"  3.ts"), "older copy");
  struct Start {
    const wchar_t* title;
    std::wstring name;
  } starts[] = {
      {L"", day + L"  2"},
      {L"", day + L"  4"},
      {L"News/ 10:30", day + L"News_ 10_30"},
      {L"a\"b*c/d:e<f>g?h\\i|j", day + L"a_b_c_d_e_f_g_h_i_j"},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(Narrow(s.name));
    ASSERT_EQ(graph->StartRecording(s.title), S_OK);
    EXPECT_EQ(RecordingPath(), Path(s.name + L".mpg"));
    EXPECT_TRUE(Exists(Path(s.name + L".ts")));
    ASSERT_EQ(graph->StopRecording(), S_OK);
  }
  EXPECT_EQ(ReadAll(Path(day + L".mpg")), first) << "no recording was replaced";
  EXPECT_EQ(ReadAll(Path(day + L"  3.ts")), (Bytes{'o', 'l', 'd', 'e', 'r', ' ', 'c', 'o', 'p', 'y'}));
  EXPECT_FALSE(Exists(Path(day + L"  3.mpg")));
  EXPECT_TRUE(Boxes().empty());
}

// The mode table reaches the recording through the engine's hooks: (32, 2) to (48, 2) records,
// back to (32, 2) stops it while the time-shifted view goes on.
TEST_F(RecordingControl, TheModeTableStartsAndStopsIt) {
  InstallGraphHooks();
  StreamCopySide();
  OwnSinkSide();
  graph->playerState = 2;  // the live time-shift buffer is shown
  Run();
  const std::wstring day = Today();
  EXPECT_EQ(graph->SetMode(48, 2), S_OK);
  EXPECT_EQ(graph->tunerState, 48);
  EXPECT_EQ(RecordingPath(), Path(day + L".mpg"));
  ASSERT_TRUE(Feed(2));
  EXPECT_EQ(graph->SetMode(32, 2), S_OK);
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_TRUE(Closed(Path(day + L".mpg")));
  EXPECT_GT(ReadAll(Path(day + L".mpg")).size(), 0u);
  graph->playerState = 0;
  g_EngineHooks = {};
}

TEST_F(RecordingControl, OwnSinkNeverReplacesTheLastNumber) {
  StreamCopySide();
  OwnSinkSide();
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring day = Today();
  WriteAll(Path(day + L".mpg"), "kept");
  for (int n = 2; n <= 98; ++n) {
    wchar_t suffix[8];
    swprintf(suffix, 8, L" %2d", n);
    WriteAll(Path(day + suffix + L".mpg"), "kept");
  }
  const std::vector<std::wstring> before = FilesIn(folder);
  EXPECT_EQ(graph->StartRecording(L""), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can not create recording \"" + Narrow(Path(day)) +
                                              ".mpg\": that name and its numbered names are all in use."});
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_EQ(FilesIn(folder), before);
  EXPECT_EQ(ReadAll(Path(day + L" 98.mpg")), (Bytes{'k', 'e', 'p', 't'}));
}

TEST_F(RecordingControl, OwnSinkFailuresLeaveTheGraphAt32) {
  manager.options.WholeTransportStream = 1;
  StreamCopySide();
  OwnSinkSide();
  Run();
  const std::wstring day = Today();
  // Not recording: nothing to stop.
  EXPECT_EQ(graph->StopRecording(), E_FAIL);
  EXPECT_EQ(graph->tunerState, 32);

  // A path that does not fit 260 characters.
  const std::wstring title(250, L'x');
  EXPECT_EQ(graph->StartRecording(title.c_str()), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Can not record to \"" + Narrow(Path(day + title)) + "\": the path is too long."});
  EXPECT_EQ(graph->tunerState, 32);

  // The recordings folder is a file: reported, and the start fails.
  Boxes().clear();
  RemoveDirectoryW(folder.c_str());
  WriteAll(folder, "not a folder");
  EXPECT_EQ(graph->StartRecording(L""), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can not create folder \"" + Narrow(folder) + "\"."});
  EXPECT_EQ(graph->tunerState, 32);
  DeleteFileW(folder.c_str());

  // No recordings folder at all: the root of the current drive is no stand-in for it.
  Boxes().clear();
  SetFolder(L"");
  EXPECT_EQ(graph->StartRecording(L""), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can not record: no recordings folder is set."});
  EXPECT_EQ(graph->tunerState, 32);
  SetFolder(folder);

  // The stream copy cannot be made: the recording just begun goes again with its file.
  Boxes().clear();
  IUnknown* copy = graph->filterSlots[kSlotStreamSink];
  graph->filterSlots[kSlotStreamSink] = static_cast<IBaseFilter*>(feed);  // answers no IFileSinkFilter
  EXPECT_EQ(graph->StartRecording(L""), E_NOINTERFACE);
  graph->filterSlots[kSlotStreamSink] = copy;
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_TRUE(Feed(2));
  EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{}) << "nothing is written";

  // No own sink at all.
  IUnknown* sink = graph->filterSlots[kSlotTimeShiftSink];
  graph->filterSlots[kSlotTimeShiftSink] = nullptr;
  EXPECT_EQ(graph->StartRecording(L""), E_POINTER);
  graph->filterSlots[kSlotTimeShiftSink] = sink;
  EXPECT_EQ(graph->tunerState, 32);

  // Only a time-shift tuner graph records.
  graph->tunerState = 16;
  EXPECT_EQ(graph->StartRecording(L""), E_FAIL);
  graph->tunerState = 32;

  // And it still records once the way is clear.
  ASSERT_EQ(graph->StartRecording(L""), S_OK);
  ASSERT_TRUE(Feed(2));
  ASSERT_EQ(graph->StopRecording(), S_OK);
  EXPECT_GT(ReadAll(Path(day + L".mpg")).size(), 0u);
}

TEST_F(RecordingControl, StreamBufferRecorderWithTheStreamCopy) {
  manager.options.WholeTransportStream = 1;
  StreamCopySide();
  StreamBufferSide();
  const std::wstring day = Today();

  ASSERT_EQ(graph->StartRecording(L""), S_OK);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(graph->tunerState, 48);
  EXPECT_NE(graph->filterSlots[kSlotRecorder], nullptr);
  EXPECT_EQ(RecordingPath(), Path(day + L".dvr-ms"));
  Run();
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(Path(day + L".ts")).size() == ts.size(); }));
  // The stream buffer sink has written both elementary streams to their end.
  ComPtr<IPlatformDoubleStats> sinkCounts;
  ASSERT_EQ(SlotFilter(*graph, kSlotStreamBufferSink)
                ->QueryInterface(IID_IPlatformDoubleStats, reinterpret_cast<void**>(sinkCounts.GetAddressOf())),
            S_OK);
  LONG written = 0, ended = 0;
  EXPECT_TRUE(WaitUntil([&] { return SUCCEEDED(sinkCounts->GetCounts(&written, &ended)) && ended == 2; }));
  EXPECT_GE(elementary->VideoPin()->Delivered(), 30);
  ASSERT_EQ(graph->StopRecording(), S_OK);
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_EQ(graph->filterSlots[kSlotRecorder], nullptr);
  EXPECT_TRUE(Closed(Path(day + L".dvr-ms")));
  EXPECT_GT(ReadAll(Path(day + L".dvr-ms")).size(), video.size());
  EXPECT_TRUE(Closed(Path(day + L".ts")));
  EXPECT_EQ(ReadAll(Path(day + L".ts")), ts);
  Stop();

  // Numbers " %d": one blank; the engine refuses the ".dvr-ms" that exists, the ".ts" is
  // checked here.
  WriteAll(Path(day + L" 3.ts"), "older copy");
  for (const std::wstring& name : {day + L" 2", day + L" 4"}) {
    ASSERT_EQ(graph->StartRecording(L""), S_OK);
    EXPECT_EQ(RecordingPath(), Path(name + L".dvr-ms"));
    ASSERT_EQ(graph->StopRecording(), S_OK);
  }
  EXPECT_EQ(ReadAll(Path(day + L" 3.ts")).size(), 10u);
  EXPECT_FALSE(Exists(Path(day + L" 3.dvr-ms")));

  // Every number up to 99 taken.
  for (int n = 5; n <= 99; ++n) WriteAll(Path(day + L" " + std::to_wstring(n) + L".dvr-ms"), "kept");
  EXPECT_EQ(graph->StartRecording(L""), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can't create record object. Error: ERROR_ALREADY_EXISTS"});
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_EQ(graph->filterSlots[kSlotRecorder], nullptr);
}

TEST_F(RecordingControl, StreamBufferFailuresReleaseTheRecorder) {
  StreamBufferSide(false);  // no profile locked: the engine makes no recorder
  EXPECT_EQ(graph->StartRecording(L""), E_UNEXPECTED);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can't create record object. Error: E_UNEXPECTED"});
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_EQ(graph->filterSlots[kSlotRecorder], nullptr);
  EXPECT_EQ(graph->StopRecording(), E_FAIL) << "nothing to stop";

  // The recorder cannot start (its folder is a file): it goes, and a stop finds nothing.
  Boxes().clear();
  ComPtr<IStreamBufferSink> buffer;
  ASSERT_EQ(SlotFilter(*graph, kSlotStreamBufferSink)->QueryInterface(IID_PPV_ARGS(&buffer)), S_OK);
  ASSERT_EQ(buffer->LockProfile(stub.c_str()), S_OK);
  RemoveDirectoryW(folder.c_str());
  WriteAll(folder, "not a folder");
  EXPECT_EQ(graph->StartRecording(L""), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can not create folder \"" + Narrow(folder) + "\"."});
  EXPECT_EQ(graph->tunerState, 32);
  EXPECT_EQ(graph->filterSlots[kSlotRecorder], nullptr);
  graph->tunerState = 48;  // as a mode change that went on regardless would leave it
  EXPECT_EQ(graph->StopRecording(), E_FAIL);
  graph->tunerState = 32;
  DeleteFileW(folder.c_str());

  // No stream buffer sink.
  Boxes().clear();
  IUnknown* sink = graph->filterSlots[kSlotStreamBufferSink];
  graph->filterSlots[kSlotStreamBufferSink] = nullptr;
  EXPECT_EQ(graph->StartRecording(L""), E_POINTER);
  graph->filterSlots[kSlotStreamBufferSink] = sink;
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{"Can't query IStreamBufferSink interface on stream buffer sink filter. Error: "
                                     "E_POINTER"});
  EXPECT_EQ(graph->tunerState, 32);
}

}  // namespace
