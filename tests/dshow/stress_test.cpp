#include "tests/dshow/graph_fixture.h"

#include "tests/doubles/recording_renderer.h"

namespace {

const CMediaType kTransport = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);

DWORD HandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// Starts and stops a streaming graph many times: every stop must finish promptly, and in the
// end no filter, allocator, sample pool, thread or event of the layer may be left behind.
class StressTest : public GraphFixture {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    objectsBefore = CBaseObject::ObjectsActive();
    handlesBefore = HandleCount();
  }
  void TearDown() override {
    GraphFixture::TearDown();
    EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore) << "layer objects leaked";
    EXPECT_LE(HandleCount(), handlesBefore + 16) << "threads or events leaked";
  }
  LONG objectsBefore = 0;
  DWORD handlesBefore = 0;
};

TEST_F(StressTest, StartStopHundredsOfTimesThroughAQueueThread) {
  PushSourceConfig sc;
  sc.type = kTransport;
  sc.data = Pattern(188 * 64);
  sc.sampleSize = 188 * 4;
  sc.bufferCount = 3;
  sc.loop = true;
  sc.useQueue = true;
  CPushSource* source = AddSource(sc);
  RecordingSinkConfig kc;
  kc.receiveCanBlock = true;
  CRecordingSink* sink = AddSink(kc);
  ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
  DWORD slowest = 0;
  for (int round = 0; round < 300; ++round) {
    sink->Clear();
    ASSERT_TRUE(SUCCEEDED(round % 3 == 2 ? graph.Pause() : graph.Run())) << round;
    ASSERT_TRUE(sink->WaitForSamples(3)) << round;
    if (round % 5 == 0) {
      ASSERT_EQ(source->FlushAndRestart(), S_OK) << round;
    }
    DWORD start = GetTickCount();
    ASSERT_EQ(graph.Stop(), S_OK) << round;
    slowest = std::max(slowest, GetTickCount() - start);
    ASSERT_LT(slowest, 5000u) << round;
  }
}

TEST_F(StressTest, StartStopARendererGraphWithSeeks) {
  PushSourceConfig sc;
  sc.type = kTransport;
  sc.data = Pattern(100 * 40);
  sc.sampleSize = 100;
  sc.sampleDuration = 10000;  // 1 ms
  sc.seekable = true;
  sc.loop = true;
  CPushSource* source = AddSource(sc);
  auto flag = MakeLifetimeFlag();
  CRecordingRenderer* renderer = CRecordingRenderer::Create(flag);
  Hold(renderer->Filter(), flag);
  ASSERT_EQ(graph.Add(renderer->Filter(), L"Renderer"), S_OK);
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);
  for (int round = 0; round < 100; ++round) {
    renderer->Clear();
    // (Wine's graph starts the stream clock about 200 ms after Run.)
    ASSERT_TRUE(SUCCEEDED(graph.Run())) << round;
    ASSERT_TRUE(renderer->WaitForRendered(2)) << round;
    if (round % 4 == 1) {
      LONGLONG target = (round % 40) * 10000;
      ASSERT_TRUE(SUCCEEDED(
          graph.Seeking()->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)))
          << round;
    }
    if (round % 3 == 0) {
      ASSERT_TRUE(SUCCEEDED(graph.Pause())) << round;
    }
    // Wine's graph passes through Paused on the way to Stopped and reports the
    // renderer's "not yet complete" pause as S_FALSE; the stop itself must finish.
    DWORD start = GetTickCount();
    ASSERT_TRUE(SUCCEEDED(graph.Stop())) << round;
    ASSERT_LT(GetTickCount() - start, 5000u) << round;
    OAFilterState state;
    ASSERT_EQ(graph.GetState(1000, &state), S_OK) << round;
    ASSERT_EQ(state, State_Stopped) << round;
  }
}

}  // namespace
