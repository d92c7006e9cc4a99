#include "tests/dshow/graph_fixture.h"

#include "dshow/pos_pass_thru.h"
#include "tests/doubles/recording_renderer.h"

namespace {

const CMediaType kTransport = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT);
constexpr REFERENCE_TIME kMs = 10000;

class RendererTest : public GraphFixture {
 protected:
  CRecordingRenderer* AddRenderer() {
    auto flag = MakeLifetimeFlag();
    CRecordingRenderer* renderer = CRecordingRenderer::Create(flag);
    Hold(renderer->Filter(), flag);
    EXPECT_EQ(graph.Add(renderer->Filter(), L"Renderer"), S_OK);
    return renderer;
  }
  PushSourceConfig Source(long samples) {
    PushSourceConfig sc;
    sc.type = kTransport;
    sc.sampleSize = 100;
    sc.data = Pattern(static_cast<size_t>(samples) * 100);
    sc.sampleDuration = 20 * kMs;
    return sc;
  }
};

TEST_F(RendererTest, PausedItHoldsTheFirstSampleAndRendersOnTheClockOnceRunning) {
  PushSourceConfig sc = Source(10);
  sc.startDelayMs = 300;  // the pause stays incomplete until the first sample comes
  CPushSource* source = AddSource(sc);
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);

  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  FILTER_STATE state;
  EXPECT_EQ(renderer->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  OAFilterState graphState;
  EXPECT_EQ(graph.GetState(0, &graphState), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(renderer->GetState(5000, &state), S_OK);
  EXPECT_EQ(renderer->FirstSamples(), 1);
  Sleep(200);
  EXPECT_EQ(renderer->RenderedCount(), 0u) << "nothing renders while paused";
  EXPECT_EQ(source->OutputPin()->Delivered(), 1) << "the streaming thread waits in Receive";

  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  std::vector<CRecordingRenderer::Rendered> rendered = renderer->RenderedSamples();
  ASSERT_EQ(rendered.size(), 10u);
  for (size_t i = 0; i < rendered.size(); ++i) {
    EXPECT_EQ(rendered[i].start, static_cast<REFERENCE_TIME>(i) * 20 * kMs);
    // Scheduled against the graph clock: never early (a little slack for the clock's grain).
    EXPECT_GE(rendered[i].renderedAt, rendered[i].start - 2 * kMs) << i;
    EXPECT_EQ(rendered[i].bytes, std::vector<BYTE>(sc.data.begin() + i * 100, sc.data.begin() + (i + 1) * 100));
  }
  EXPECT_FALSE(graph.WaitForEvent(EC_COMPLETE, 200)) << "EC_COMPLETE once per run";
}

TEST_F(RendererTest, StopReleasesAStreamingThreadHeldWhilePaused) {
  CPushSource* source = AddSource(Source(10));
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    FILTER_STATE state;
    ASSERT_EQ(renderer->GetState(5000, &state), S_OK);
    DWORD start = GetTickCount();
    EXPECT_EQ(graph.Stop(), S_OK);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(renderer->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_FALSE(renderer->HaveCurrentSample());
  }
  EXPECT_EQ(renderer->RenderedCount(), 0u);
}

TEST_F(RendererTest, SeekingGoesThroughTheRendererToTheSource) {
  PushSourceConfig sc = Source(50);
  sc.seekable = true;
  CPushSource* source = AddSource(sc);
  CRecordingRenderer* renderer = AddRenderer();
  ASSERT_EQ(graph.Connect(source, L"Out", renderer, L"In"), S_OK);

  // The graph manager asks the renderer, whose pass-through asks the source's pin.
  LONGLONG duration = 0;
  ASSERT_EQ(graph.Seeking()->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 50 * 20 * kMs);
  IMediaPosition* position = nullptr;
  ASSERT_EQ(renderer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)), S_OK);
  REFTIME seconds = 0;
  EXPECT_EQ(position->get_Duration(&seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  position->Release();

  ASSERT_TRUE(SUCCEEDED(graph.Pause()));
  FILTER_STATE state;
  ASSERT_EQ(renderer->GetState(5000, &state), S_OK);
  LONGLONG target = 30 * 20 * kMs;
  ASSERT_TRUE(SUCCEEDED(
      graph.Seeking()->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
  EXPECT_GE(source->OutputPin()->Seeking()->StartChanges(), 1);
  ASSERT_EQ(renderer->GetState(5000, &state), S_OK);  // paused again on the new first sample
  renderer->Clear();
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(graph.WaitForEvent(EC_COMPLETE, 5000));
  std::vector<CRecordingRenderer::Rendered> rendered = renderer->RenderedSamples();
  ASSERT_EQ(rendered.size(), 20u);
  EXPECT_EQ(rendered[0].start, 0);  // stream time restarts with the new segment
  EXPECT_EQ(rendered[0].bytes, std::vector<BYTE>(sc.data.begin() + 3000, sc.data.begin() + 3100));
  LONGLONG current = 0;
  ASSERT_EQ(graph.Seeking()->GetCurrentPosition(&current), S_OK);
  EXPECT_EQ(current, duration);  // at the end, the position is the stop position
}

TEST_F(RendererTest, PassThroughForwardsOrSaysWhyNot) {
  PushSourceConfig plain = Source(5);
  PushSourceConfig seekable = Source(5);
  seekable.seekable = true;
  struct Case {
    const char* name;
    const PushSourceConfig* source;  // null: the pin stays unconnected
    BOOL renderer;
    HRESULT expected;
  } cases[] = {
      {"seekable upstream", &seekable, FALSE, S_OK},
      {"seekable upstream, renderer kind", &seekable, TRUE, S_OK},
      {"upstream without seeking", &plain, FALSE, E_NOTIMPL},
      {"unconnected", nullptr, FALSE, VFW_E_NOT_CONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingSink* sink = AddSink({}, nullptr);
    if (c.source) {
      CPushSource* source = AddSource(*c.source, nullptr);
      ASSERT_EQ(graph.Connect(source, L"Out", sink, L"In"), S_OK);
    }
    IUnknown* inner = nullptr;
    ASSERT_EQ(CreatePosPassThru(nullptr, c.renderer, sink->InputPin(), &inner), S_OK);
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(duration, 5 * 20 * kMs);
    }
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    UINT count = 1;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
    dispatch->Release();
    seeking->Release();
    inner->Release();
  }
}

}  // namespace
