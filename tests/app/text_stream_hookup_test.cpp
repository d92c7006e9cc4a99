// The engine's side of the text stream and the stream sink: the poll hands the graph's
// now-playing record to its text source, and a sink's full disk becomes a box on the UI thread.
#include <gtest/gtest.h>

#include <string>

#include "app/bda_filter_graph.h"
#include "app/engine_hooks.h"
#include "app/error_box.h"
#include "app/graph_events.h"
#include "app/tuner_manager.h"
#include "filters/channel_info_codec.h"
#include "filters/sink_events.h"
#include "filters/text_source.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/test_graph.h"

namespace {

struct Box {
  HWND owner;
  std::string text, caption;
  UINT style;
};
std::vector<Box> g_boxes;
int RecordBox(HWND owner, const char* text, const char* caption, UINT style) {
  g_boxes.push_back({owner, text, caption, style});
  return IDOK;
}
int RecordBoxW(HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }
const ErrorBoxSink kRecorder = {RecordBox, RecordBoxW};

TEST(TextStreamHookup, PollSendsTheRecordToTheTextSource) {
  ComScope com;
  ASSERT_NE(g_EngineHooks.sendNowPlaying, nullptr) << "the engine's hook is set from the start";
  auto* graph = new CBDAFilterGraph();
  HRESULT hr = E_FAIL;
  auto* source = static_cast<CTextSource*>(CTextSource::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  IBaseFilter* filter = source;
  filter->AddRef();
  graph->filterSlots[kSlotTextSource] = filter;
  graph->currentChannel.key = ChannelKey::Make(12, 3, 44);  // not in the channel list: numbers only
  graph->signalQuality = 66;
  graph->tunerState = 32;

  graph->Poll();
  BYTE sample[CTextSource::kSampleBytes];
  long length = source->CopySample(sample, sizeof sample);
  EXPECT_EQ(length, 22);
  NowPlayingRecord record = {};
  DecodeChannelInfo(record, sample, size_t(length));
  EXPECT_EQ(record.physicalChannel, 44);
  EXPECT_EQ(record.major, 12);
  EXPECT_EQ(record.minor, 3);
  EXPECT_EQ(record.signalQuality, 66);

  graph->tunerState = 0;
  graph->filterSlots[kSlotTextSource] = nullptr;
  delete graph;
  EXPECT_EQ(filter->Release(), 0u);
}

TEST(TextStreamHookup, ASinkFailureBecomesTheDumpFilterBox) {
  ComScope com;
  g_boxes.clear();
  SetErrorBoxSink(&kRecorder);
  auto* manager = new TunerManager();
  InitTunerManager(manager);
  auto* graph = new CBDAFilterGraph();
  manager->graphs[0] = graph;
  manager->graphCount = 1;
  g_tunerManager = manager;
  CTestGraph tuner;
  ASSERT_EQ(tuner.Init(), S_OK);
  graph->tunerGraph = tuner.Graph();
  IMediaEventSink* sink = nullptr;
  ASSERT_EQ(graph->tunerGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
  sink->Notify(EC_DUMP_DISK_FULL, HRESULT_FROM_WIN32(ERROR_DISK_FULL), 0);
  HandleSinkGraphEvents();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].owner, nullptr);
  EXPECT_EQ(g_boxes[0].caption, "Dump Filter failure");
  EXPECT_EQ(g_boxes[0].text,
            "The disk containing dump file has run out of space, so the dump filter has been stopped.\r\n\r\n"
            "You must set a new dump file name or restart the graph to clear this filter error.");
  EXPECT_TRUE(g_boxes[0].style & MB_ICONWARNING);
  // Any other failure is no full disk: the box names its error, and says nothing of a stop (a list
  // the time-shift sink cannot replace is reported so while its ring goes on).
  g_boxes.clear();
  sink->Notify(EC_DUMP_DISK_FULL, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), 0);
  HandleSinkGraphEvents();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "Dump Filter failure");
  EXPECT_EQ(g_boxes[0].text,
            "The dump filter could not write its file. Error: E_ACCESSDENIED\r\n\r\n"
            "You must set a new dump file name or restart the graph to clear this filter error.");
  sink->Release();
  graph->tunerGraph = nullptr;
  tuner.Teardown();
  manager->graphs[0] = nullptr;
  delete graph;
  g_tunerManager = nullptr;
  delete manager;
  SetErrorBoxSink(nullptr);
}

}  // namespace
