// Pull mode under Wine: Wine's File Source (IAsyncReader) feeding the demultiplexer with
// ffmpeg-made program streams; the pins and media types the analysis makes, the bytes against
// ffmpeg's extraction, refused inputs, seeking, and the copy-protection level reaching a
// renderer pin.
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "copy_protection_sink.h"
#include "demux/win/demux_input_pin.h"
#include "demux/win/demux_output_pin.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "demux_instance.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"

using Microsoft::WRL::ComPtr;

namespace {

// Copies each char into one wchar_t with no code-page conversion, so the fixture directory and the
// name must be plain ASCII.
std::wstring FixturePath(const char* name) {
  std::string path = std::string(QUILLON_DEMUX_FIXTURES) + "/" + name;
  return std::wstring(path.begin(), path.end());
}

std::vector<BYTE> Fixture(const char* name) {
  std::vector<BYTE> data;
  CPushSource::LoadFile(FixturePath(name).c_str(), &data);
  return data;
}

// Concatenates the payloads in arrival order and drops the sample boundaries, so a comparison with
// an extracted file does not depend on how the demultiplexer cuts its output.
std::vector<BYTE> Joined(CRecordingSink* sink) {
  std::vector<BYTE> all;
  for (const SinkEvent& e : sink->Samples()) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
  return all;
}

// File Source -> demultiplexer; the pins the analysis made connected to recording sinks.
struct PullGraph {
  // Runs the setup up to the connection and keeps the two results in `loaded` and `connected`
  // instead of asserting, since gtest's ASSERT macros cannot be used in a constructor. A test must
  // check `connected` before it relies on output pins.
  explicit PullGraph(const std::wstring& path) {
    // Cleared before the demultiplexer is created, so nothing an earlier run left under this key
    // is there when it starts.
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
    graph.Init();
    CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(source.GetAddressOf()));
    ComPtr<IFileSourceFilter> file;
    source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(file.GetAddressOf()));
    // Loading comes before the connection, because what the source's output pin offers depends on
    // the file.
    loaded = file->Load(path.c_str(), nullptr);
    demux = NewDemux();
    graph.Add(source.Get(), L"File Source");
    graph.Add(demux.Get(), L"Demux");
    connected = graph.Connect(source.Get(), L"Output", demux.Get(), L"MPEG-2 Stream");
  }
  // Tears the graph down while the sinks are still referenced, then drops the reference Sink()
  // took on each. The ComPtr members and the graph go only after this body.
  ~PullGraph() {
    graph.Teardown();
    for (CRecordingSink* sink : sinks) sink->Release();
  }
  // Connects a new sink to the named output pin, which the analysis must already have made. The
  // returned pointer is borrowed: `sinks` owns the reference, so it is valid only as long as this
  // PullGraph.
  CRecordingSink* Sink(const wchar_t* pin, RecordingSinkConfig config = {}) {
    CRecordingSink* sink = CRecordingSink::Create(config);
    sink->AddRef();
    sinks.push_back(sink);
    graph.Add(sink->Filter(), (std::wstring(L"sink ") + pin).c_str());
    EXPECT_EQ(graph.Connect(demux.Get(), pin, sink->Filter(), L"In"), S_OK) << pin;
    return sink;
  }
  // Returns a null pointer both when the pin does not exist and when it lacks the interface, so
  // callers test the result before using it.
  ComPtr<IMediaSeeking> Seeking(const wchar_t* pin) {
    ComPtr<IPin> p;
    demux->FindPin(pin, p.GetAddressOf());
    ComPtr<IMediaSeeking> seeking;
    if (p) p->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()));
    return seeking;
  }

  CTestGraph graph;
  ComPtr<IBaseFilter> source;
  ComPtr<IBaseFilter> demux;
  std::vector<CRecordingSink*> sinks;
  // Both results start as failures, so neither reads as success before the constructor has
  // assigned it.
  HRESULT loaded = E_FAIL;
  HRESULT connected = E_FAIL;
};

// A program stream of navigation packets with the analog protection bits 3 (byte 11 = 0xC5),
// pushed one pack and its packet to a sample.
PushSourceConfig NavigationPackets() {
  PushSourceConfig config;
  config.type.majortype = MEDIATYPE_Stream;
  config.type.subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
  for (int i = 0; i < 20; ++i) {
    const BYTE pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    // The length field 7 counts what follows the first six bytes, 13 in all. 0xC5 is 1100 0101 in
    // binary, and of its bit pairs only the top one reads 3.
    const BYTE nav[] = {0, 0, 1, 0xBF, 0, 7, 0, 0, 0, 0, 0, 0xC5, 0};
    config.data.insert(config.data.end(), pack, pack + sizeof pack);
    config.data.insert(config.data.end(), nav, nav + sizeof nav);
  }
  // 14 bytes of pack header plus 13 of packet, so the 540 bytes split into 20 samples that each
  // begin at a start code.
  config.sampleSize = 27;
  config.timed = false;
  return config;
}

class DemuxPull : public ::testing::Test {
 protected:
  // As a fixture member it is built before the test body and destroyed after it, so it outlasts
  // the COM pointers the body holds in locals.
  ComScope com_;
};

TEST_F(DemuxPull, ProgramStreamsFromTheFileSource) {
  struct Case {
    const char* file;
    const wchar_t* audioPin;
    const GUID* audioSubtype;
    const char* audioExpected;
    DWORD sampleRate;
  };
  const Case cases[] = {{"av.vob", L"AC-3", &MEDIASUBTYPE_DOLBY_AC3, "audio.ac3", 44100},
                        {"av_mp2.vob", L"Mpeg-1", &MEDIASUBTYPE_MPEG2_AUDIO, "audio.mp2", 44100},
                        {"av_lpcm.vob", L"LPCM", &MEDIASUBTYPE_DVD_LPCM_AUDIO, "audio_lpcm.pcm", 48000}};
  for (const Case& c : cases) {
    PullGraph g(FixturePath(c.file));
    ASSERT_EQ(g.loaded, S_OK) << c.file;
    ASSERT_EQ(g.connected, S_OK) << c.file;
    std::vector<std::wstring> names = CTestGraph::PinNames(g.demux.Get());
    // The input pin plus one output for each of the two elementary streams.
    ASSERT_EQ(names.size(), 3u) << c.file;
    EXPECT_EQ(names[1], c.audioPin);  // by name: the audio pin sorts before "Video"
    EXPECT_EQ(names[2], L"Video");
    // Pull mode: seeking on the pins, no map interfaces, no persistence.
    EXPECT_TRUE(g.Seeking(L"Video")) << c.file;
    ComPtr<IUnknown> none;
    // GetAddressOf does not release what a ComPtr holds, so `none` can serve both queries only
    // because a refused one leaves it null.
    EXPECT_EQ(g.demux->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(none.GetAddressOf())),
              E_NOINTERFACE);
    EXPECT_EQ(g.demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(none.GetAddressOf())),
              E_NOINTERFACE);
    // The media types the analysis built.
    ComPtr<IPin> video, audio;
    g.demux->FindPin(L"Video", video.GetAddressOf());
    g.demux->FindPin(c.audioPin, audio.GetAddressOf());
    AM_MEDIA_TYPE* type = nullptr;
    ComPtr<IEnumMediaTypes> types;
    video->EnumMediaTypes(types.GetAddressOf());
    // The enumerator allocates the media type and the caller owns it, hence the DeleteMediaType
    // after each set of checks.
    ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_MPEG2_VIDEO);
    EXPECT_EQ(type->formattype, FORMAT_MPEG2Video);
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(type->pbFormat);
    EXPECT_EQ(info->hdr.bmiHeader.biWidth, 128);
    EXPECT_EQ(info->hdr.bmiHeader.biHeight, 96);
    // In units of 100 ns: 400000 is 40 ms, or 25 frames a second.
    EXPECT_EQ(info->hdr.AvgTimePerFrame, 400000);
    // An MPEG-2 sequence header without quantiser matrices takes 12 bytes, so a larger count means
    // more than that bare header was stored.
    EXPECT_GT(info->cbSequenceHeader, 12u);
    DeleteMediaType(type);
    // Releases the video enumerator first; GetAddressOf below would otherwise overwrite the
    // pointer and leak it.
    types.Reset();
    audio->EnumMediaTypes(types.GetAddressOf());
    ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
    EXPECT_EQ(type->subtype, *c.audioSubtype);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, c.sampleRate) << c.file;
    DeleteMediaType(type);

    CRecordingSink* videoSink = g.Sink(L"Video");
    CRecordingSink* audioSink = g.Sink(c.audioPin);
    ASSERT_EQ(g.graph.Run(), S_OK);
    ASSERT_TRUE(videoSink->WaitForEndOfStream(10000)) << c.file;
    ASSERT_TRUE(audioSink->WaitForEndOfStream(10000)) << c.file;
    g.graph.Stop();
    // The std::string on the right makes this compare characters; two const char pointers would
    // compare addresses. The LPCM stream has its own video extraction to match.
    std::vector<BYTE> expectedVideo = Fixture(c.file == std::string("av_lpcm.vob") ? "video_lpcm.m2v" : "video.m2v");
    std::vector<BYTE> expectedAudio = Fixture(c.audioExpected);
    // Sizes are compared first so that a mismatch prints two numbers, while the EXPECT_TRUE on the
    // contents keeps gtest from dumping whole streams.
    EXPECT_EQ(Joined(videoSink).size(), expectedVideo.size()) << c.file;
    EXPECT_EQ(Joined(audioSink).size(), expectedAudio.size()) << c.file;
    EXPECT_TRUE(Joined(videoSink) == expectedVideo) << c.file;
    EXPECT_TRUE(Joined(audioSink) == expectedAudio) << c.file;
  }
}

TEST_F(DemuxPull, InputsThatAreNoProgramStreamAreRefused) {
  wchar_t dir[MAX_PATH], empty[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // Passing 0 as the unique number makes the call create the file as well as name it, which is why
  // the test deletes it at the end.
  GetTempFileNameW(dir, L"qdm", 0, empty);  // zero bytes
  for (const std::wstring& path : {std::wstring(empty), FixturePath("av.ts")}) {
    // Scoped to the loop body, so the graph and its source are gone before the temporary file is
    // deleted.
    PullGraph g(path);
    EXPECT_TRUE(FAILED(g.connected)) << std::string(path.begin(), path.end());
    EXPECT_EQ(CTestGraph::PinNames(g.demux.Get()).size(), 1u);  // the input alone
  }
  DeleteFileW(empty);
}

TEST_F(DemuxPull, SeekingInterface) {
  PullGraph g(FixturePath("av.vob"));
  ASSERT_EQ(g.connected, S_OK);
  ComPtr<IMediaSeeking> video = g.Seeking(L"Video");
  ComPtr<IMediaSeeking> audio = g.Seeking(L"AC-3");
  ASSERT_TRUE(video && audio);
  g.Sink(L"Video");
  g.Sink(L"AC-3");
  GUID format{};
  EXPECT_EQ(audio->GetTimeFormat(&format), S_OK);  // not the primary pin
  EXPECT_EQ(format, TIME_FORMAT_NONE);
  EXPECT_EQ(audio->SetTimeFormat(&TIME_FORMAT_NONE), S_OK);
  EXPECT_EQ(video->GetTimeFormat(&format), S_OK);
  EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
  DWORD caps = 0;
  EXPECT_EQ(video->GetCapabilities(&caps), S_OK);
  // 0x37 is absolute, forward and backward seeking (0x1, 0x2, 0x4) plus stop position and duration
  // (0x10, 0x20). The match is exact, so AM_SEEKING_CanGetCurrentPos (0x8) must stay unset.
  EXPECT_EQ(caps, 0x37u);
  LONGLONG duration = 0;
  ASSERT_EQ(video->GetDuration(&duration), S_OK);
  // More than half a second, in 100 ns units.
  EXPECT_GT(duration, 5000000);
  EXPECT_EQ(video->SetRate(0), E_INVALIDARG);
  EXPECT_EQ(video->SetRate(2.0), S_OK);
  double rate = 0;
  EXPECT_EQ(video->GetRate(&rate), S_OK);
  EXPECT_EQ(rate, 2.0);
  video->SetRate(1.0);
  ASSERT_EQ(g.graph.Run(), S_OK);
  // The time format can change only while the filter is stopped: the same call succeeds after
  // Stop() below.
  EXPECT_EQ(video->SetTimeFormat(&TIME_FORMAT_BYTE), VFW_E_WRONG_STATE);
  g.graph.Stop();
  ASSERT_EQ(video->SetTimeFormat(&TIME_FORMAT_BYTE), S_OK);
  ASSERT_EQ(video->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, LONGLONG(Fixture("av.vob").size()));
  // A stop position at half the file is accepted with S_OK yet has no effect on what
  // GetStopPosition reports.
  LONGLONG stop = duration / 2;
  ASSERT_EQ(video->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
  LONGLONG reported = 0;
  EXPECT_EQ(video->GetStopPosition(&reported), S_OK);
  EXPECT_EQ(reported, duration);  // always the end of the stream
  LONGLONG current = -5;
  EXPECT_EQ(video->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0), E_INVALIDARG);
  video->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
}

TEST_F(DemuxPull, SeeksWhileStreamingNeitherDeadlockNorLoseTheDiscontinuity) {
  PullGraph g(FixturePath("av.vob"));
  ASSERT_EQ(g.connected, S_OK);
  RecordingSinkConfig slow;
  // Slows both sinks, so the file is not used up at once and the seeks land while data is still
  // flowing.
  slow.receiveDelayMs = 1;
  CRecordingSink* videoSink = g.Sink(L"Video", slow);
  g.Sink(L"AC-3", slow);
  ComPtr<IMediaSeeking> video = g.Seeking(L"Video");
  LONGLONG duration = 0;
  ASSERT_EQ(video->GetDuration(&duration), S_OK);
  ASSERT_EQ(g.graph.Run(), S_OK);
  DWORD start = GetTickCount();
  for (int i = 0; i < 100; ++i) {
    // Cycles from 0 to 9/20 of the duration and jumps back on every tenth seek, so the target
    // stays clear of the end. Multiplying before dividing keeps the integer fraction from
    // truncating to 0.
    LONGLONG position = duration * (i % 10) / 20;
    ASSERT_EQ(video->SetPositions(&position, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0), S_OK)
        << i;
    // AM_SEEKING_ReturnTime lets the call write the resulting time back into `position`, so this
    // checks the returned value and not the requested one.
    EXPECT_LE(position, duration);
  }
  // A true deadlock would hang inside SetPositions; this limit catches seeks that finish but
  // average 300 ms or more. The unsigned subtraction stays right if the tick count wraps.
  EXPECT_LT(GetTickCount() - start, 30000u);
  // Without this, samples[0] below would be the first sample of the whole run.
  videoSink->Clear();
  LONGLONG middle = duration / 2;
  ASSERT_EQ(video->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  ASSERT_TRUE(videoSink->WaitForSamples(1, 10000));
  std::vector<SinkEvent> events = videoSink->Events();
  bool segment = false;
  for (const SinkEvent& e : events) segment = segment || e.kind == SinkEvent::NewSegment;
  EXPECT_TRUE(segment);
  std::vector<SinkEvent> samples = videoSink->Samples();
  EXPECT_TRUE(samples[0].discontinuity);
  g.graph.Stop();
}

// The navigation packets' level reaches a renderer pin that takes the property: 0 at activation,
// then the stream's level once. Another target in the graph that refuses every level (when
// `refusing`) neither fails the pause nor keeps the level from the renderer.
std::vector<DWORD> LevelsAtTheRenderer(bool refusing) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
  CTestGraph graph;
  EXPECT_EQ(graph.Init(), S_OK);
  CPushSource* source = CPushSource::Create(NavigationPackets());
  source->AddRef();
  ComPtr<IBaseFilter> demux = NewDemux();
  // Created in both cases but added to the graph only when `refusing`. It is never connected, so
  // the demultiplexer can reach it only through the graph.
  auto* refuser = new CCopyProtectionSink;
  refuser->AddRef();
  refuser->refuse = true;
  auto* sink = new CCopyProtectionSink;
  sink->AddRef();
  graph.Add(source->Filter(), L"Source");
  graph.Add(demux.Get(), L"Demux");
  if (refusing) graph.Add(refuser, L"Refusing renderer");
  graph.Add(sink, L"Renderer");
  EXPECT_EQ(graph.Connect(source->Filter(), L"Out", demux.Get(), L"MPEG-2 Stream"), S_OK);
  // With a push source the pins are made through this interface, which the pull-mode test above
  // finds absent.
  ComPtr<IMpeg2Demultiplexer> control;
  demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(control.GetAddressOf()));
  AM_MEDIA_TYPE video{};
  video.majortype = MEDIATYPE_Video;
  ComPtr<IPin> pin;
  EXPECT_EQ(control->CreateOutputPin(&video, const_cast<LPWSTR>(L"Video"), pin.GetAddressOf()), S_OK);
  EXPECT_EQ(graph.Connect(demux.Get(), L"Video", sink, L"In"), S_OK);
  EXPECT_EQ(graph.Run(), S_OK);
  // Waits for the activation level and the stream's level. A timeout is recorded as a failure, but
  // the function still runs on to stop the graph and release everything.
  EXPECT_TRUE(WaitUntil([&] { return sink->Levels().size() >= 2; }, 5000));
  graph.Stop();
  EXPECT_TRUE(refuser->Levels().empty());
  graph.Teardown();
  // Copied after teardown, which is possible because this function still holds its own reference
  // to the sink.
  std::vector<DWORD> levels = sink->Levels();
  sink->Release();
  refuser->Release();
  source->Release();
  return levels;
}

TEST_F(DemuxPull, CopyProtectionLevelReachesTheRendererPin) {
  // Twenty packets carry level 3, but the exact comparison allows it only once: an unchanged level
  // must not be sent again.
  EXPECT_EQ(LevelsAtTheRenderer(false), (std::vector<DWORD>{0, 3}));
}

TEST_F(DemuxPull, ARefusingCopyProtectionTargetStopsNeitherThePauseNorTheOthers) {
  std::vector<DWORD> levels = LevelsAtTheRenderer(true);
  // Must be an ASSERT, because the lines below index the first two entries.
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels[0], 0u);
  EXPECT_EQ(levels[1], 3u);
}

// The input pin becomes active last, when the pull thread starts. When it cannot, the pause
// fails as a failing output pin fails it: the output pins and the controller are undone and the
// filter stays stopped.
TEST_F(DemuxPull, AnInputThatCannotStartFailsThePauseAndUndoesIt) {
  PullGraph g(FixturePath("av.vob"));
  ASSERT_EQ(g.connected, S_OK);
  g.Sink(L"Video");
  g.Sink(L"AC-3");
  CMPEG2Demultiplexer* demux = Impl(g.demux.Get());
  // Without its reader and allocator the pull thread cannot start.
  demux->InputPin()->PullReader()->Disconnect();
  EXPECT_EQ(g.demux->Pause(), E_UNEXPECTED);
  // Starts as a state other than the expected one, so a GetState that wrote nothing could not
  // pass.
  FILTER_STATE state = State_Running;
  g.demux->GetState(0, &state);
  EXPECT_EQ(state, State_Stopped);
  // Pin 0 is the input, so the cast holds only for 1 and 2, the two outputs. A queue still present
  // would mean the pin was left active.
  for (int n = 1; n <= 2; ++n) EXPECT_FALSE(static_cast<CMPEG2DemuxOutputPin*>(demux->GetPin(n))->HasQueue()) << n;
  // Undone means the controller too: its activation can run again.
  EXPECT_EQ(demux->Controller()->Activate(), S_OK);
  // Balances the Activate above, so the controller is inactive again when the graph is torn down.
  EXPECT_EQ(demux->Controller()->Deactivate(), S_OK);
}

}  // namespace
