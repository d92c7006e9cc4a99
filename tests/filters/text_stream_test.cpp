// The channel info text stream in a Wine graph: text source -> text renderer (and a recording
// sink that shows the samples themselves).
#include "filters/text_source.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <thread>

#include "filters/channel_info_codec.h"
#include "filters/channel_info_type.h"
#include "filters/text_out_filter.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"

namespace {

template <size_t N>
void Copy(wchar_t (&field)[N], const wchar_t* text) {
  size_t n = 0;
  for (; n + 1 < N && text[n]; ++n) field[n] = text[n];
  field[n] = 0;
}

NowPlayingRecord Record(const wchar_t* title, int quality = 80) {
  NowPlayingRecord r = {};
  r.physicalChannel = 27;
  r.major = 9;
  r.minor = 1;
  Copy(r.channelName, L"QLN");
  Copy(r.title, title);
  Copy(r.timeLine, L"8:00 PM - 9:00 PM  TV-G");
  for (int i = 0; i < 1023; ++i) r.description[i] = wchar_t(L'a' + i % 26);
  r.signalQuality = uint8_t(quality);
  return r;
}

// The destructor writes win.ini: only ever in the test prefix.
bool InTestPrefix() {
  wchar_t prefix[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  return n > 0 && n < MAX_PATH && wcsstr(prefix, L"wineprefix");
}

class TextStream : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InTestPrefix()) GTEST_SKIP() << "runs only in the test prefix (the text source writes win.ini)";
    ASSERT_EQ(graph.Init(), S_OK);
    HRESULT hr = E_FAIL;
    source = static_cast<CTextSource*>(CTextSource::CreateInstance(nullptr, &hr));
    ASSERT_EQ(hr, S_OK);
    sourceFilter = source;
    sourceFilter->AddRef();
    ASSERT_EQ(sourceFilter->QueryInterface(IID_ITextSource, reinterpret_cast<void**>(&text)), S_OK);
    renderer = CTextOutFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&rendererFilter)), S_OK);
    ASSERT_EQ(rendererFilter->QueryInterface(IID_ITextRenderer, reinterpret_cast<void**>(&textRenderer)), S_OK);
    ASSERT_EQ(graph.Add(sourceFilter, L"Text Source"), S_OK);
    ASSERT_EQ(graph.Add(rendererFilter, L"text renderer"), S_OK);
    // Without a reference clock the renderer keeps each sample at once. (Wine 8's system clock
    // can lose the wake-up that ends its advise thread when a graph is released right after a
    // renderer cancelled an advise, and the release then waits for ever.)
    IMediaFilter* media = nullptr;
    ASSERT_EQ(graph.Graph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&media)), S_OK);
    EXPECT_EQ(media->SetSyncSource(nullptr), S_OK);
    media->Release();
  }
  void TearDown() override {
    graph.Teardown();
    if (textRenderer) textRenderer->Release();
    if (rendererFilter) rendererFilter->Release();
    if (text) text->Release();
    if (sourceFilter) sourceFilter->Release();
  }

  ComScope com;
  CTestGraph graph;
  CTextSource* source = nullptr;
  IBaseFilter* sourceFilter = nullptr;
  ITextSource* text = nullptr;
  CUnknown* renderer = nullptr;
  IBaseFilter* rendererFilter = nullptr;
  ITextRenderer* textRenderer = nullptr;
};

TEST_F(TextStream, RendererHasTheRecordTheSourceWasGiven) {
  ASSERT_EQ(graph.Connect(sourceFilter, L"Out", rendererFilter, L"In"), S_OK);
  NowPlayingRecord got = {};
  REFERENCE_TIME start = -1;
  EXPECT_EQ(textRenderer->GetChannelInfo(&got, &start), E_FAIL);
  EXPECT_EQ(start, -1);

  NowPlayingRecord sent = Record(L"Evening Programme \x00e9\x4E2D");
  ASSERT_EQ(text->SetChannelInfo(&sent), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.Run()));  // S_FALSE: the renderer waits for its first sample
  // Once a second: the first sample within a little over one.
  ASSERT_TRUE(WaitUntil([&] { return textRenderer->GetChannelInfo(&got, &start) == S_OK; }, 3000));
  EXPECT_EQ(got.physicalChannel, 27);
  EXPECT_EQ(got.major, 9);
  EXPECT_EQ(got.minor, 1);
  EXPECT_STREQ(got.channelName, L"QLN");
  EXPECT_STREQ(got.title, sent.title);
  EXPECT_STREQ(got.timeLine, sent.timeLine);
  EXPECT_EQ(std::wstring(got.description), std::wstring(sent.description));
  EXPECT_EQ(got.signalQuality, 80);
  EXPECT_GE(start, 0);

  // The kept copy outlives a stop.
  ASSERT_TRUE(SUCCEEDED(graph.Stop()));
  NowPlayingRecord again = {};
  EXPECT_EQ(textRenderer->GetChannelInfo(&again, &start), S_OK);
  EXPECT_STREQ(again.title, sent.title);
}

TEST_F(TextStream, SamplesCarryTheEncodedRecordOnceAnInterval) {
  CRecordingSink* sink = CRecordingSink::Create();
  sink->AddRef();
  ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
  ASSERT_EQ(graph.Connect(sourceFilter, L"Out", sink, L"In"), S_OK);
  IPin* out = nullptr;
  ASSERT_EQ(CTestGraph::FindPin(sourceFilter, L"Out", &out), S_OK);
  AM_MEDIA_TYPE type = {};
  ASSERT_EQ(out->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.majortype, MEDIATYPE_ChannelInfo);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_None);
  EXPECT_EQ(type.formattype, FORMAT_None);
  EXPECT_EQ(type.lSampleSize, 4096u);
  FreeMediaType(type);
  out->Release();

  source->SetRepeatInterval(20);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(sink->WaitForSamples(1));
  EXPECT_EQ(sink->Samples()[0].bytes.size(), 0u) << "before any record the sample is empty";
  NowPlayingRecord sent = Record(L"News");
  ASSERT_EQ(text->SetChannelInfo(&sent), S_OK);
  uint8_t expected[kChannelInfoMaxBytes];
  size_t length = EncodeChannelInfo(sent, expected);
  ASSERT_TRUE(WaitUntil([&] { return sink->Samples().back().bytes.size() == length; }));
  SinkEvent last = sink->Samples().back();
  EXPECT_EQ(last.bytes, std::vector<BYTE>(expected, expected + length));
  EXPECT_TRUE(last.syncPoint);
  ASSERT_TRUE(last.hasTime && last.hasStop);
  EXPECT_EQ(last.stop - last.start, 10000000);
  ASSERT_TRUE(SUCCEEDED(graph.Stop()));
  graph.Teardown();
  sink->Release();
}

// Stop must never wait on a worker that waits for the filter lock: the worker copies the sample
// under a lock of its own. While another thread holds the filter lock (as a stop that waits for
// the worker may), a new record still reaches the renderer; then run and stop cycles while
// another thread replaces the record all the time.
TEST_F(TextStream, StopWhileTheWorkerFillsNeverDeadlocks) {
  ASSERT_EQ(graph.Connect(sourceFilter, L"Out", rendererFilter, L"In"), S_OK);
  source->SetRepeatInterval(0);
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  // The graph finishes a run that waits for the renderer's first sample on a thread of its own,
  // and that thread takes the source's lock (it lists the pins): holding the lock before both
  // filters run would hold up the run itself, not the worker.
  auto running = [](IBaseFilter* filter) {
    FILTER_STATE state = State_Stopped;
    return filter->GetState(0, &state) == S_OK && state == State_Running;
  };
  ASSERT_TRUE(WaitUntil([&] { return running(rendererFilter) && running(sourceFilter); }));
  NowPlayingRecord got = {};
  REFERENCE_TIME start = 0;
  {
    CAutoLock held(source->pStateLock());
    NowPlayingRecord sent = Record(L"held");
    ASSERT_EQ(text->SetChannelInfo(&sent), S_OK);
    EXPECT_TRUE(WaitUntil(
        [&] { return textRenderer->GetChannelInfo(&got, &start) == S_OK && std::wstring(got.title) == L"held"; },
        3000))
        << "the worker waited for the filter lock";
  }
  ASSERT_TRUE(SUCCEEDED(graph.Stop()));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    int n = 0;
    while (!done) {
      NowPlayingRecord r = Record(n++ % 2 ? L"odd" : L"even");
      text->SetChannelInfo(&r);
    }
  });
  int cycles = 0;
  for (; cycles < 200; ++cycles) {
    HRESULT hr = graph.Run();
    if (FAILED(hr)) {
      ADD_FAILURE() << "Run " << std::hex << hr;
      break;
    }
    if (cycles % 20 == 0) Sleep(5);  // now and then long enough for samples to flow
    hr = graph.Stop();               // S_FALSE when it passes a renderer still waiting for its first sample
    if (FAILED(hr)) {
      ADD_FAILURE() << "Stop " << std::hex << hr;
      break;
    }
  }
  done = true;
  writer.join();
  EXPECT_EQ(cycles, 200);
  EXPECT_EQ(textRenderer->GetChannelInfo(&got, &start), S_OK);
}

TEST_F(TextStream, InterfacesAndValues) {
  // The source hands out its pages' class but no persistence interface.
  ISpecifyPropertyPages* pages = nullptr;
  ASSERT_EQ(sourceFilter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
  CAUUID ids = {};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  ASSERT_EQ(ids.cElems, 1u);
  EXPECT_EQ(ids.pElems[0], CLSID_TextSourcePropertyPage);
  CoTaskMemFree(ids.pElems);
  pages->Release();
  IPersistStream* persist = nullptr;
  EXPECT_EQ(sourceFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), E_NOINTERFACE);
  CLSID clsid = {};
  EXPECT_EQ(sourceFilter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TolvaneWorksTextSource);
  EXPECT_EQ(text->SetChannelInfo(nullptr), E_POINTER);

  // The value is the two win.ini integers, written back when the source goes.
  EXPECT_EQ(text->GetValue(nullptr), E_POINTER);
  ASSERT_EQ(text->SetValue(LONGLONG(0xFFFFFFFE00000007ull)), S_OK);
  LONGLONG value = 0;
  EXPECT_EQ(text->GetValue(&value), S_OK);
  EXPECT_EQ(value, LONGLONG(0xFFFFFFFE00000007ull));
  graph.Teardown();
  text->Release();
  text = nullptr;
  EXPECT_EQ(sourceFilter->Release(), 0u);
  sourceFilter = nullptr;
  EXPECT_EQ(GetProfileIntA("TextSource", "param1", 0), 7u);
  char param2[16] = {};
  GetProfileStringA("TextSource", "param2", "", param2, sizeof param2);
  EXPECT_STREQ(param2, "-2");
  HRESULT hr = E_FAIL;
  CUnknown* next = CTextSource::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  ITextSource* reread = nullptr;
  ASSERT_EQ(next->NonDelegatingQueryInterface(IID_ITextSource, reinterpret_cast<void**>(&reread)), S_OK);
  EXPECT_EQ(reread->GetValue(&value), S_OK);
  EXPECT_EQ(value, LONGLONG(0xFFFFFFFE00000007ull));
  reread->SetValue(0);
  reread->Release();

  // The renderer takes the channel info type only.
  CMediaType video(&MEDIATYPE_Video), info(&MEDIATYPE_ChannelInfo);
  auto* textOut = static_cast<CTextOutFilter*>(renderer);
  EXPECT_EQ(textOut->CheckMediaType(nullptr), E_POINTER);
  EXPECT_EQ(textOut->CheckMediaType(&video), E_INVALIDARG);
  EXPECT_EQ(textOut->CheckMediaType(&info), S_OK);
}

}  // namespace
