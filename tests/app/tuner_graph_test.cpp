// The tuner graph's building blocks on a Wine graph: the stream buffer engine's time-shift sink
// against its doubles (filters, connections, configuration, the stub profile and its numbering),
// loading device filters of a category, and the builds that fail before the tuner.
#include <windows.h>
#include <dshow.h>
#include <uuids.h>

#include <string>

#include "app/filter_connect.h"
#include "app/filter_slots.h"
#include "app/own_filters.h"
#include "dshow/sdk/interface_ids.h"
#include "dshow/sdk/stream_buffer.h"
#include "tests/app/graph_test_support.h"
#include "tests/doubles/av_source.h"
#include "tests/doubles/files_in.h"

namespace {

using namespace graph_test;

// {3E8A1C57-9B42-4D6F-A1E3-5C7B9D2F4A68}: a device category of the tests' own.
constexpr GUID kTestCategory = {0x3E8A1C57, 0x9B42, 0x4D6F, {0xA1, 0xE3, 0x5C, 0x7B, 0x9D, 0x2F, 0x4A, 0x68}};

std::wstring ReadString(HKEY key, const wchar_t* name) {
  wchar_t value[MAX_PATH] = L"";
  DWORD type = 0, bytes = sizeof value - sizeof(wchar_t);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) != ERROR_SUCCESS) return L"?";
  return value;
}

DWORD ReadNumber(HKEY key, const wchar_t* name) {
  DWORD value = 0, type = 0, bytes = sizeof value;
  RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  return value;
}

// A folder of its own under the temporary folder, emptied and removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + name;
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    EmptyFolder(path_);
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }
  void Touch(const std::wstring& name) const {
    HANDLE file = CreateFileW((path_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
  }

 private:
  std::wstring path_;
};

void SetFolder(char16_t (&field)[260], const std::wstring& folder) {
  std::fill(std::begin(field), std::end(field), u'\0');
  for (size_t i = 0; i < folder.size() && i < 259; ++i) field[i] = char16_t(folder[i]);
}

class TunerGraphBlocks : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    g_OwnFilters = DefaultOwnFilters();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph->tunerGraph)),
              S_OK);
  }
  void TearDown() override {
    if (graph->tunerGraph) {
      ComPtr<IMediaControl> control;
      if (SUCCEEDED(graph->tunerGraph->QueryInterface(IID_PPV_ARGS(&control)))) control->Stop();
      for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
        if (graph->filterSlots[slot] && slot != kSlotRecorder)
          graph->tunerGraph->RemoveFilter(SlotFilter(*graph, slot));
    }
    if (source) source->Release();
    g_OwnFilters = DefaultOwnFilters();
    GraphFixture::TearDown();
  }
  // What the time-shift sink hangs from: the demultiplexer's video and audio (an elementary-
  // stream source standing in) and the text source.
  // The source runs as fast as its peer takes it: one pass only, unless a test wants a loop.
  void DemuxAndTextSource(bool loop = true) {
    source = CAvSource::Create(Fixture("demux/video.m2v"), Fixture("demux/audio.ac3"), loop);
    ASSERT_EQ(graph->tunerGraph->AddFilter(source->Filter(), L"Demux"), S_OK);
    source->AddRef();
    SetSlotFilter(*graph, kSlotDemux, source->Filter());
    ASSERT_EQ(graph->AddTextSource(graph->tunerGraph), S_OK);
  }

  CAvSource* source = nullptr;
};

TEST_F(TunerGraphBlocks, TheStreamBufferSinkIsConfiguredAndLocksTheFirstFreeStub) {
  TempFolder folder(L"quillon buffer blocks");
  SetFolder(manager.options.BufferFolder, folder.Path());
  for (int n = 0; n <= 8; ++n) folder.Touch(L"dvr-ms stub 0" + std::to_wstring(n) + L".tmp");
  DemuxAndTextSource();
  ASSERT_EQ(graph->SetupStreamBuffer(), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  IGraphBuilder* g = graph->tunerGraph;
  ComPtr<IBaseFilter> sink = FindFilter(g, L"SB Sink");
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink.Get(), SlotFilter(*graph, kSlotStreamBufferSink));
  EXPECT_EQ(FindFilter(g, L"Video Analyzer").Get(), SlotFilter(*graph, kSlotVideoAnalyzer));
  // Video through the analyzer, audio straight, and the text stream.
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"Video Analyzer");
  EXPECT_EQ(PeerOf(FindFilter(g, L"Video Analyzer").Get(), L"Output"), L"SB Sink");
  EXPECT_EQ(PeerOf(source->Filter(), L"Audio"), L"SB Sink");
  EXPECT_EQ(PeerOf(sink.Get(), L"Sink 2"), L"Text Source");
  // Numbers 00 to 08 are taken: the buffer is stub 09, locked.
  EXPECT_EQ(std::wstring(graph->bufferPath), folder.Path() + L"\\dvr-ms stub 09.tmp");
  EXPECT_NE(GetFileAttributesW(graph->bufferPath), INVALID_FILE_ATTRIBUTES);
  ComPtr<IStreamBufferSink> buffer;
  ASSERT_EQ(sink.As(&buffer), S_OK);
  EXPECT_EQ(buffer->IsProfileLocked(), S_OK);
  // The configuration went to the engine's registry key.
  ASSERT_NE(graph->registryKey, nullptr);
  EXPECT_EQ(ReadString(graph->registryKey, L"Directory"), folder.Path());
  EXPECT_EQ(ReadNumber(graph->registryKey, L"BackingFileCountMin"), 20u);
  EXPECT_EQ(ReadNumber(graph->registryKey, L"BackingFileCountMax"), 22u);
  EXPECT_EQ(ReadNumber(graph->registryKey, L"BackingFileDuration"), 300u);
  EXPECT_EQ(ReadString(graph->registryKey, L"Namespace"), L"");
  buffer.Reset();
  sink.Reset();

  EXPECT_EQ(graph->RemoveStreamBufferSink(), S_OK);
  EXPECT_EQ(FindFilter(g, L"SB Sink"), nullptr);
  EXPECT_EQ(FindFilter(g, L"Video Analyzer"), nullptr);
  EXPECT_EQ(graph->filterSlots[kSlotStreamBufferSink], nullptr);
  EXPECT_EQ(graph->filterSlots[kSlotVideoAnalyzer], nullptr);
  EXPECT_EQ(graph->registryKey, nullptr);
}

TEST_F(TunerGraphBlocks, AHundredStubFilesInUseLeaveNoBuffer) {
  TempFolder folder(L"quillon buffer full");
  SetFolder(manager.options.BufferFolder, folder.Path());
  for (int n = 0; n < 100; ++n) {
    wchar_t name[32];
    swprintf(name, 32, L"dvr-ms stub %02d.tmp", n);
    folder.Touch(name);
  }
  DemuxAndTextSource();
  EXPECT_EQ(graph->SetupStreamBuffer(), E_FAIL);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Too many stub files in use."});
  EXPECT_EQ(graph->bufferPath[0], L'\0');
  EXPECT_EQ(graph->RemoveStreamBufferSink(), S_OK);
}

TEST_F(TunerGraphBlocks, AStubNameThatDoesNotFitIsRefused) {
  // A folder of 240 characters or more leaves no room for "\dvr-ms stub 00.tmp" in 260.
  TempFolder base(L"quillon buffer deep");
  std::vector<std::wstring> folders{base.Path()};
  while (folders.back().size() < 240) {
    std::wstring next = folders.back() + L"\\" + std::wstring(std::min<size_t>(60, 246 - folders.back().size()), L'd');
    ASSERT_TRUE(CreateDirectoryW(next.c_str(), nullptr)) << next.size();
    folders.push_back(next);
  }
  SetFolder(manager.options.BufferFolder, folders.back());
  DemuxAndTextSource();
  EXPECT_EQ(graph->SetupStreamBuffer(), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can not lock profile. Error: ERROR_FILENAME_EXCED_RANGE"});
  EXPECT_EQ(graph->bufferPath[0], L'\0');
  EXPECT_EQ(graph->RemoveStreamBufferSink(), S_OK);
  // The own sink's recording list does not fit either.
  ASSERT_EQ(graph->AddTimeShiftSink(), S_OK);
  EXPECT_EQ(graph->SetupBufferFile(), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(graph->bufferPath[0], L'\0');
  EXPECT_EQ(graph->RemoveBufferSink(), S_OK);
  for (size_t i = folders.size() - 1; i > 0; --i) RemoveDirectoryW(folders[i].c_str());
}

TEST_F(TunerGraphBlocks, TheOwnSinkWritesTheRecordingListThePlayerReads) {
  TempFolder folder(L"quillon buffer own sink");
  SetFolder(manager.options.BufferFolder, folder.Path());
  // One pass of 30 pictures: a loop unpaced would run the ring past the reader in moments.
  DemuxAndTextSource(false);
  ASSERT_EQ(graph->AddTimeShiftSink(), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  ASSERT_EQ(graph->SetupBufferFile(), S_OK) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_TRUE(Boxes().empty());
  IGraphBuilder* g = graph->tunerGraph;
  ComPtr<IBaseFilter> sink = FindFilter(g, L"Time Shift Sink");
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink.Get(), SlotFilter(*graph, kSlotTimeShiftSink));
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"Video Analyzer");
  EXPECT_EQ(PeerOf(FindFilter(g, L"Video Analyzer").Get(), L"Output"), L"Time Shift Sink");
  EXPECT_EQ(PeerOf(source->Filter(), L"Audio"), L"Time Shift Sink");
  EXPECT_EQ(PeerOf(sink.Get(), L"Text"), L"Text Source");
  // The list is named from a new GUID in upper-case hex in the buffered video folder.
  const std::wstring path = graph->bufferPath;
  ASSERT_EQ(path.size(), folder.Path().size() + 1 + 32 + 4);
  EXPECT_EQ(path.substr(0, folder.Path().size() + 1), folder.Path() + L"\\");
  EXPECT_EQ(path.substr(path.size() - 4), L".lst");
  for (wchar_t c : path.substr(folder.Path().size() + 1, 32)) EXPECT_TRUE(iswxdigit(c) && !iswlower(c));

  // The time-shifted view plays the ring while the tuner graph writes it. As the graph modes do
  // it, the player is built on the list before the tuner graph runs: the list has no file yet.
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph->playerGraph)),
            S_OK);
  ASSERT_EQ(graph->BuildPlayerGraph(graph->playerGraph, 2, graph->bufferPath), S_OK)
      << (Boxes().empty() ? "" : Boxes()[0]);
  ComPtr<IMediaControl> control;
  ASSERT_EQ(g->QueryInterface(IID_PPV_ARGS(&control)), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  const bool pictures = RunUntilPictures(graph->playerGraph, 10);
  LONG received = 0, delivered = 0;
  Counts(graph->playerGraph, kTestVideoDecoderName, &received, &delivered);
  EXPECT_TRUE(pictures) << "decoder took " << received << ", delivered " << delivered << "; source delivered "
                        << source->VideoPin()->Delivered();
  StopGraphNow(graph->playerGraph);
  control->Stop();
  EXPECT_EQ(graph->DestroyPlayerGraph(), S_OK);
  sink.Reset();
  EXPECT_EQ(graph->RemoveBufferSink(), S_OK);
  EXPECT_EQ(FindFilter(g, L"Time Shift Sink"), nullptr);
  EXPECT_EQ(FindFilter(g, L"Video Analyzer"), nullptr);
  EXPECT_EQ(graph->filterSlots[kSlotTimeShiftSink], nullptr);
  EXPECT_EQ(graph->filterSlots[kSlotVideoAnalyzer], nullptr);
}

TEST_F(TunerGraphBlocks, LoadFilterTakesTheFirstDeviceThatConnects) {
  // Two devices of the category: the AC-3 decoder double refuses the video, the analyzer
  // double takes it; a third, after them, is never tried.
  ComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper)), S_OK);
  REGFILTER2 rf2 = {};
  rf2.dwVersion = 1;
  rf2.dwMerit = MERIT_DO_NOT_USE;
  const struct {
    const CLSID& clsid;
    const wchar_t* name;
    const wchar_t* instance;
  } devices[] = {{CLSID_TestAc3Decoder, L"Test Device A", L"a"},
                 {CLSID_VideoAnalyzerDouble, L"Test Device B", L"b"},
                 {CLSID_TestMpeg2VideoDecoder, L"Test Device C", L"c"}};
  for (const auto& d : devices)
    ASSERT_EQ(mapper->RegisterFilter(d.clsid, d.name, nullptr, &kTestCategory, d.instance, &rf2), S_OK);

  source = CAvSource::Create(Fixture("demux/video.m2v"), {}, true);
  ASSERT_EQ(graph->tunerGraph->AddFilter(source->Filter(), L"Tuner"), S_OK);
  IBaseFilter* loaded = nullptr;
  EXPECT_EQ(graph->LoadFilter(kTestCategory, &loaded, source->Filter()), S_OK);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(PeerOf(source->Filter(), L"Video"), L"Test Device B");
  EXPECT_EQ(FilterNames(graph->tunerGraph), (std::vector<std::wstring>{L"Test Device B", L"Tuner"}));
  // Nothing more connects: every device is tried, removed again, and the load fails.
  IBaseFilter* another = nullptr;
  EXPECT_EQ(graph->LoadFilter(kTestCategory, &another, source->Filter()), E_FAIL);
  EXPECT_EQ(another, nullptr);
  EXPECT_EQ(FilterNames(graph->tunerGraph), (std::vector<std::wstring>{L"Test Device B", L"Tuner"}));
  graph->tunerGraph->RemoveFilter(loaded);
  loaded->Release();
  graph->tunerGraph->RemoveFilter(source->Filter());
  for (const auto& d : devices) mapper->UnregisterFilter(&kTestCategory, d.instance, d.clsid);
  // An empty category loads nothing.
  EXPECT_EQ(graph->LoadFilter(kTestCategory, &another, source->Filter()), E_FAIL);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TunerGraphBlocks, ABuildThatFailsBeforeTheTunerLeavesTheGraphEmpty) {
  // Without a network provider nothing is built; the graph object stays for the next build.
  g_OwnFilters.networkProvider = nullptr;
  IGraphBuilder* before = graph->tunerGraph;
  EXPECT_EQ(graph->BuildTunerGraph(16), E_FAIL);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can't create network provider filter. Error: E_POINTER"});
  EXPECT_EQ(graph->tunerGraph, before);
  EXPECT_TRUE(FilterNames(graph->tunerGraph).empty());
  EXPECT_EQ(graph->tunerState, 0);
  EXPECT_EQ(graph->BuildTunerGraph(0), S_OK);
  EXPECT_EQ(graph->tunerGraph, before);
  EXPECT_EQ(graph->DestroyTunerGraph(), S_OK);
  EXPECT_EQ(graph->tunerGraph, nullptr);
  // Target 0 makes the graph object and nothing else.
  EXPECT_EQ(graph->BuildTunerGraph(0), S_OK);
  EXPECT_NE(graph->tunerGraph, nullptr);
  EXPECT_TRUE(FilterNames(graph->tunerGraph).empty());
}

}  // namespace
