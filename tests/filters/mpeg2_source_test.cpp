// The recording playback source in a Wine graph: ffmpeg's program stream and written recordings
// played into recording sinks, seeking through the "Video" pin, and recording lists that a
// writer thread keeps extending.
#include "filters/mpeg2_source.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filters/channel_info_codec.h"
#include "filters/channel_info_type.h"
#include "filters/mpeg2_source_pin.h"
#include "tests/doubles/com_scope.h"
#include "tests/doubles/push_source.h"
#include "tests/doubles/recording_renderer.h"
#include "tests/doubles/recording_sink.h"
#include "tests/doubles/test_graph.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/playback_graph.h"
#include "tests/filters/tagged_ring.h"
#include "tests/tools/program_stream_writer.h"

namespace {

using namespace playback;

TEST(Mpeg2Source, FfmpegProgramStreamGivesItsElementaryStreams) {
  SourceGraph g;
  std::string vob = std::string(QUILLON_FIXTURES) + "/demux/av.vob";
  ASSERT_EQ(g.file->Load(Widen(vob).c_str(), nullptr), S_OK);
  EXPECT_EQ(CTestGraph::PinNames(g.filter), (std::vector<std::wstring>{L"Video", L"Audio", L"Text"}));
  g.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  ASSERT_TRUE(g.WaitForEnd());
  std::vector<SinkEvent> video = g.sinks[0]->Samples(), audio = g.sinks[1]->Samples();
  EXPECT_EQ(Join(video), Fixture("demux/video.m2v"));
  EXPECT_EQ(Join(audio), Fixture("demux/audio.ac3"));
  EXPECT_EQ(g.sinks[2]->SampleCount(), 0u);
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(audio.empty());
  // A new segment from the start, then a discontinuity on each stream's first sample; times in
  // the stream's own clock from the start position (0).
  for (CRecordingSink* sink : g.sinks) {
    std::vector<SinkEvent> events = sink->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, SinkEvent::NewSegment);
    EXPECT_EQ(events[0].start, 0);
    EXPECT_EQ(sink->CountOf(SinkEvent::EndOfStream), 1u);
  }
  EXPECT_TRUE(video[0].discontinuity);
  EXPECT_TRUE(audio[0].discontinuity);
  EXPECT_TRUE(video[0].hasTime && video[0].syncPoint);
  EXPECT_EQ(video[0].stop, video[0].start + 1);
  for (const SinkEvent& e : video) {
    EXPECT_LE(e.bytes.size(), 8192u);
    if (!e.hasTime) {
      EXPECT_FALSE(e.syncPoint);
    }
  }
  for (const SinkEvent& e : audio) EXPECT_TRUE(e.syncPoint);
  REFERENCE_TIME last = 0;
  for (const SinkEvent& e : video)
    if (e.hasTime) last = e.start;
  EXPECT_GT(last, video[0].start);
}

TEST(Mpeg2Source, WrittenRecordingCarriesItsChannelInfo) {
  std::vector<int64_t> textPts;
  RecordingMaterial m = Material(3);
  Bytes recording = WriteRecording(m, &textPts);
  ASSERT_EQ(textPts.size(), 3u);
  std::wstring name = TempDir(L"written") + L"recording.mpg";
  WriteAll(name, recording);

  SourceGraph g;
  ASSERT_EQ(g.file->Load(name.c_str(), nullptr), S_OK);
  LPOLESTR current = nullptr;
  ASSERT_EQ(g.file->GetCurFile(&current, nullptr), S_OK);
  EXPECT_EQ(std::wstring(current), name);
  CoTaskMemFree(current);
  g.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  ASSERT_TRUE(g.WaitForEnd());
  EXPECT_EQ(Join(g.sinks[0]->Samples()), m.video);
  EXPECT_EQ(Join(g.sinks[1]->Samples()), m.ac3);
  // Each channel info sample whole in a sample of its own, stamped with its PTS.
  std::vector<SinkEvent> texts = g.sinks[2]->Samples();
  ASSERT_EQ(texts.size(), 3u);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].bytes, m.texts[i]) << i;
    EXPECT_TRUE(texts[i].hasTime && texts[i].syncPoint);
    EXPECT_EQ(texts[i].start, textPts[i] * 10 / 27);
    ChannelInfoRecord back = {};
    DecodeChannelInfo(back, texts[i].bytes.data(), texts[i].bytes.size());
    EXPECT_EQ(back.physicalChannel, int(20 + i));
  }
  // The first video sample: the first PES's PTS (the start plus the writer's delay).
  SinkEvent first = g.sinks[0]->Samples()[0];
  EXPECT_EQ(first.start, (m.firstScr + m.ptsDelay) / 300 * 300 * 10 / 27);
  DeleteFileW(name.c_str());
}

TEST(Mpeg2Source, SeekingThroughTheVideoPin) {
  RecordingMaterial m = Material(0);
  Bytes recording = WriteRecording(m);
  ASSERT_GT(recording.size(), 20u * 2048);
  std::wstring name = TempDir(L"seek") + L"recording.mpg";
  WriteAll(name, recording);
  SourceGraph g;
  ASSERT_EQ(g.file->Load(name.c_str(), nullptr), S_OK);
  g.ConnectAll();
  IMediaSeeking* video = g.PinSeeking(L"1");
  IMediaSeeking* audio = g.PinSeeking(L"2");
  DWORD caps = 0;
  EXPECT_EQ(video->GetCapabilities(&caps), S_OK);
  EXPECT_EQ(caps, 55u);
  // The range from the first and the last pack clock; the newest second is held back.
  LONGLONG duration = 0, earliest = 0, latest = 0;
  EXPECT_EQ(video->GetDuration(&duration), S_OK);
  EXPECT_GT(duration, (m.firstScr + int64_t(m.seconds * 27000000) - 27000000 / 5) * 10 / 27);
  EXPECT_LE(duration, (m.firstScr + int64_t(m.seconds * 27000000)) * 10 / 27);
  EXPECT_EQ(video->GetAvailable(&earliest, &latest), S_OK);
  EXPECT_EQ(earliest, m.firstScr * 10 / 27);
  EXPECT_EQ(latest, duration - 10000000);

  // Rates of 0 and below are refused and the rate is 1 again.
  EXPECT_EQ(video->SetRate(2.0), S_OK);
  for (double rate : {0.0, -1.0}) {
    EXPECT_EQ(video->SetRate(rate), E_FAIL);
    double now = 0;
    EXPECT_EQ(video->GetRate(&now), S_OK);
    EXPECT_EQ(now, 1.0);
  }

  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  ASSERT_TRUE(g.WaitForEnd());
  Bytes whole = Join(g.sinks[0]->Samples());
  ASSERT_EQ(whole, m.video);

  // Only the first pin moves the position.
  LONGLONG target = m.firstScr * 10 / 27 + 15000000;  // 1.5 s into the recording
  EXPECT_EQ(audio->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  LONGLONG current = -1, stop = -1;
  EXPECT_EQ(video->GetPositions(&current, &stop), S_OK);
  EXPECT_EQ(current, 0);
  g.Clear();
  ASSERT_EQ(video->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  EXPECT_EQ(video->GetPositions(&current, &stop), S_OK);
  EXPECT_EQ(current, target);
  ASSERT_TRUE(g.WaitForEnd());
  for (CRecordingSink* sink : g.sinks) {
    std::vector<SinkEvent> events = sink->Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].kind, SinkEvent::BeginFlush);
    EXPECT_EQ(events[1].kind, SinkEvent::EndFlush);
    EXPECT_EQ(events[2].kind, SinkEvent::NewSegment);
    EXPECT_EQ(events[2].start, target);
  }
  std::vector<SinkEvent> after = g.sinks[0]->Samples();
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(after[0].discontinuity);
  EXPECT_TRUE(g.sinks[1]->Samples()[0].discontinuity);
  // The rest of the stream from a packet near the target: a proper suffix of the whole, whose
  // first time lies around the target (times count from the new start).
  Bytes rest = Join(after);
  ASSERT_LT(rest.size(), whole.size());
  ASSERT_GT(rest.size(), whole.size() / 4);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.end() - rest.size()));
  ASSERT_TRUE(after[0].hasTime);
  EXPECT_GE(after[0].start, 0);
  EXPECT_LT(after[0].start, 5000000);
  audio->Release();
  video->Release();
  DeleteFileW(name.c_str());
}

TEST(Mpeg2Source, SmallFilesPlayFromTheStartAndCapitalListsAreFiles) {
  ProgramStreamWriter w;
  Bytes payload(1000, 0x5A);
  for (int i = 0; i < 8; ++i) w.Video(payload.data(), payload.size(), 27000000 * (i + 1), 27000000 * (i + 1));
  ASSERT_LE(w.bytes.size(), 10u * 2048);
  // ".LST" is not ".lst": the name is one program-stream file.
  std::wstring name = TempDir(L"small") + L"recording.LST";
  WriteAll(name, w.bytes);
  SourceGraph g;
  ASSERT_EQ(g.file->Load(name.c_str(), nullptr), S_OK);
  g.ConnectAll();
  IMediaSeeking* video = g.PinSeeking(L"1");
  LONGLONG target = 27000000LL * 6 * 10 / 27;
  ASSERT_EQ(video->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  ASSERT_TRUE(g.WaitForEnd());
  EXPECT_EQ(Join(g.sinks[0]->Samples()), Bytes(8000, 0x5A));
  video->Release();
  DeleteFileW(name.c_str());
}

TEST(Mpeg2Source, LoadRefusals) {
  SourceGraph g;
  EXPECT_EQ(g.file->Load(nullptr, nullptr), E_POINTER);
  std::wstring tooLong(256, L'a');
  EXPECT_EQ(g.file->Load(tooLong.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  std::wstring missing = TempDir(L"missing") + L"no such recording.mpg";
  EXPECT_EQ(g.file->Load(missing.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(g.file->Load(missing.c_str(), nullptr), E_UNEXPECTED) << "the mode does not change";
  IMPEG2Source* sink = nullptr;
  ASSERT_EQ(g.filter->QueryInterface(IID_IMPEG2Source, reinterpret_cast<void**>(&sink)), S_OK);
  EXPECT_EQ(sink->SetSinkFilter(g.filter), S_OK);
  sink->Release();
  IMediaSeeking* none = nullptr;
  EXPECT_EQ(g.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

  // SetSinkFilter opens the loaded file anew and closes the reader it replaces: once the filter
  // is gone, nothing holds the file.
  const std::wstring name = TempDir(L"sink filter") + L"recording.mpg";
  WriteAll(name, WriteRecording(Material(0)));
  {
    SourceGraph loaded;
    ASSERT_EQ(loaded.file->Load(name.c_str(), nullptr), S_OK);
    IMPEG2Source* source = nullptr;
    ASSERT_EQ(loaded.filter->QueryInterface(IID_IMPEG2Source, reinterpret_cast<void**>(&source)), S_OK);
    EXPECT_EQ(source->SetSinkFilter(loaded.filter), S_OK);
    EXPECT_EQ(source->SetSinkFilter(loaded.filter), S_OK);
    source->Release();
  }
  HANDLE alone = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE) << "a reader of the file was left open";
  CloseHandle(alone);
  DeleteFileW(name.c_str());
}

// One worker fills all three pins in turn: each pin's queue has room for 100 waiting samples up
// front, so a burst on one pin does not grow it while streaming.
TEST(Mpeg2Source, EachPinQueuesAHundredSamples) {
  RecordingSinkConfig blocking;
  blocking.receiveCanBlock = true;  // the queues get their threads
  SourceGraph g(blocking);
  std::string vob = std::string(QUILLON_FIXTURES) + "/demux/av.vob";
  ASSERT_EQ(g.file->Load(Widen(vob).c_str(), nullptr), S_OK);
  g.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(g.graph.Pause()));
  auto* filter = static_cast<CBaseFilter*>(g.filter);
  for (int n = 0; n < 3; ++n) {
    auto* pin = static_cast<CPin*>(filter->GetPin(n));
    EXPECT_EQ(pin->QueueListCapacity(), size_t(CPin::kQueueListSize)) << n;
  }
  EXPECT_EQ(CPin::kQueueListSize, 100);
  g.graph.Stop();
}

// With every sample of one pin held downstream the worker waits for a buffer: Stop must still
// end it (the allocators are decommitted before the worker is told to stop).
TEST(Mpeg2Source, StopWhileTheWorkerWaitsForABuffer) {
  // More channel info samples than the text pin has buffers, each in a block of its own.
  ProgramStreamWriter w;
  for (int i = 0; i < 40; ++i) {
    Bytes text = Channel(u"Held", i);
    int64_t scr = 27000000LL * (i + 1);
    w.Text(text.data(), text.size(), scr, scr);
    size_t rest = 2048 - w.bytes.size() % 2048;
    if (rest < 20) rest += 2048;
    w.Padding(rest - 20, scr);  // a pack and a padding packet: 20 bytes and the padding
  }
  std::wstring name = TempDir(L"held") + L"recording.mpg";
  WriteAll(name, w.bytes);
  RecordingSinkConfig holding;
  holding.holdSamples = true;
  SourceGraph g(holding);
  ASSERT_EQ(g.file->Load(name.c_str(), nullptr), S_OK);
  g.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  ASSERT_TRUE(WaitUntil([&] { return g.sinks[2]->HeldSamples() == 32; }));
  Sleep(50);
  EXPECT_EQ(g.sinks[2]->CountOf(SinkEvent::EndOfStream), 0u) << "the worker waits";
  // The source first, while the sinks still hold their allocators committed.
  DWORD start = GetTickCount();
  EXPECT_EQ(g.filter->Stop(), S_OK);
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_TRUE(SUCCEEDED(g.graph.Stop()));
  for (CRecordingSink* sink : g.sinks) sink->ReleaseHeldSamples();
  DeleteFileW(name.c_str());
}

// --- recording lists

std::wstring ListName(const std::wstring& dir) { return dir + L"buffer.lst"; }

TEST(Mpeg2Source, MalformedListsAreRefusedAndNothingIsRead) {
  std::wstring dir = TempDir(L"malformed");
  std::wstring segment = dir + L"segment.mpg";
  WriteAll(segment, WriteRecording(Material(0)));
  std::u16string segmentName(segment.begin(), segment.end());
  struct Case {
    const char* name;
    ListFile list;
    size_t size;
  };
  auto list = [&](int32_t newest, int32_t oldest, int32_t count) {
    ListFile f;
    f.newest = newest;
    f.oldest = oldest;
    f.count = count;
    f.changeCounter = 1;
    for (auto& n : f.names) n = segmentName;
    return f;
  };
  ListFile unterminated = list(0, 0, 1);
  unterminated.names[0] = segmentName + std::u16string(260 - segmentName.size(), u'x');
  std::vector<Case> cases = {
      {"short", list(0, 0, 1), 4271},
      {"oldest > newest", list(1, 2, 0), 4272},
      {"count 9", list(8, 0, 9), 4272},
      {"negative indexes", list(-1, -1, 1), 4272},
      {"no NUL in the name", unterminated, 4272},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.list.Bytes();
    bytes.resize(c.size);
    WriteAll(ListName(dir), bytes);
    SourceGraph g;
    ASSERT_EQ(g.file->Load(ListName(dir).c_str(), nullptr), S_OK);
    g.ConnectAll();
    ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
    Sleep(200);
    for (CRecordingSink* sink : g.sinks) {
      EXPECT_EQ(sink->SampleCount(), 0u);
      EXPECT_EQ(sink->CountOf(SinkEvent::EndOfStream), 0u);
    }
    IMediaSeeking* video = g.PinSeeking(L"1");
    LONGLONG earliest = -1, latest = -1, duration = -1;
    EXPECT_EQ(video->GetAvailable(&earliest, &latest), S_OK);
    EXPECT_EQ(earliest, 0);
    EXPECT_EQ(video->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 0);
    video->Release();
  }
  DeleteFileW(ListName(dir).c_str());
  DeleteFileW(segment.c_str());
}

// A writer thread extends a ring of at most eight files while the source plays the list it names:
// every byte comes out once and in order, across the files and the files the ring drops.
TEST(Mpeg2Source, ListModeFollowsAGrowingRing) {
  std::wstring dir = TempDir(L"ring");
  RecordingMaterial m = Material(3);
  Bytes recording = WriteRecording(m);
  // Cut at pack starts into twelve segments.
  std::vector<size_t> cuts = {0};
  for (int k = 1; k < 12; ++k) {
    size_t at = recording.size() * size_t(k) / 12;
    while (at + 4 < recording.size() &&
           !(recording[at] == 0 && recording[at + 1] == 0 && recording[at + 2] == 1 && recording[at + 3] == 0xBA))
      ++at;
    cuts.push_back(at);
  }
  cuts.push_back(recording.size());

  SourceGraph g;
  // The player may load the list before the writer has made it.
  ASSERT_EQ(g.file->Load(ListName(dir).c_str(), nullptr), S_OK);
  g.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  Sleep(100);
  EXPECT_EQ(g.sinks[0]->SampleCount(), 0u);

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    ListFile list;
    auto publish = [&] { WriteAll(ListName(dir), list.Bytes()); };
    publish();  // zero files
    for (int i = 0; i < 12; ++i) {
      std::wstring name = dir + L"segment " + std::to_wstring(i) + L".mpg";
      WriteAll(name, {});
      list.newest = i;
      list.oldest = i < 8 ? 0 : i - 7;
      list.count = list.newest - list.oldest + 1;
      list.names[i % 8] = std::u16string(name.begin(), name.end());
      ++list.changeCounter;
      publish();
      if (i >= 8) DeleteFileW((dir + L"segment " + std::to_wstring(i - 8) + L".mpg").c_str());
      HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      for (size_t at = cuts[size_t(i)]; at < cuts[size_t(i) + 1]; at += 1500) {
        DWORD n = DWORD(std::min<size_t>(1500, cuts[size_t(i) + 1] - at)), written = 0;
        WriteFile(file, recording.data() + at, n, &written, nullptr);
        Sleep(3);
      }
      CloseHandle(file);
    }
    writing = false;
  });
  bool complete = WaitUntil([&] { return Join(g.sinks[0]->Samples()).size() >= m.video.size(); }, 20000);
  writer.join();
  EXPECT_FALSE(writing);
  ASSERT_TRUE(complete);
  ASSERT_TRUE(WaitUntil([&] { return Join(g.sinks[1]->Samples()).size() >= m.ac3.size(); }));
  EXPECT_EQ(Join(g.sinks[0]->Samples()), m.video);
  EXPECT_EQ(Join(g.sinks[1]->Samples()), m.ac3);
  std::vector<SinkEvent> texts = g.sinks[2]->Samples();
  ASSERT_EQ(texts.size(), 3u);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].bytes, m.texts[i]);
  EXPECT_EQ(g.sinks[0]->CountOf(SinkEvent::EndOfStream), 0u) << "a list has no end";
  LPOLESTR current = nullptr;
  ASSERT_EQ(g.file->GetCurFile(&current, nullptr), S_OK);
  EXPECT_EQ(std::wstring(current), ListName(dir));
  CoTaskMemFree(current);
  ASSERT_TRUE(SUCCEEDED(g.graph.Stop()));
  g.graph.Teardown();
  for (int i = 4; i < 12; ++i) DeleteFileW((dir + L"segment " + std::to_wstring(i) + L".mpg").c_str());
  DeleteFileW(ListName(dir).c_str());
}

// --- moving between the files of a list

using tagged::Tag;

LONGLONG Seconds(double s) { return LONGLONG(s * 10000000 + 0.5); }

// What a sink received since the last flush began (the last seek).
std::vector<SinkEvent> SinceLastFlush(CRecordingSink* sink) {
  std::vector<SinkEvent> events = sink->Events(), out;
  for (const SinkEvent& e : events) {
    if (e.kind == SinkEvent::BeginFlush) out.clear();
    if (e.kind == SinkEvent::Sample) out.push_back(e);
  }
  return out;
}

// The media time of each sample since the last flush began: the start of its segment plus its
// stamp.
std::vector<LONGLONG> MediaTimesSinceLastFlush(CRecordingSink* sink) {
  std::vector<LONGLONG> out;
  LONGLONG segment = 0;
  for (const SinkEvent& e : sink->Events()) {
    if (e.kind == SinkEvent::BeginFlush) out.clear();
    if (e.kind == SinkEvent::NewSegment) segment = e.start;
    if (e.kind == SinkEvent::Sample) out.push_back(segment + e.start);
  }
  return out;
}

// A unit's own time, in rings whose files begin a second apart (file 0 at 1 s).
LONGLONG UnitTime(Tag t) { return Seconds(1 + t.file) + Seconds(0.02) * t.unit; }

std::vector<LONGLONG> UnitTimes(const std::vector<Tag>& tags) {
  std::vector<LONGLONG> out;
  for (const Tag& t : tags) out.push_back(UnitTime(t));
  return out;
}

// Every unit from `first` on to the end of file `lastFile`, in files of `units` units.
std::vector<Tag> UnitsFrom(Tag first, int lastFile, int units) {
  std::vector<Tag> out;
  for (Tag t = first; t.file <= lastFile; t = t.unit + 1 < units ? Tag{t.file, t.unit + 1} : Tag{t.file + 1, 0})
    out.push_back(t);
  return out;
}

// Files of 0.8 s (40 units), a second apart: 0.2 s lies between each file and the next.
void WriteSpacedRing(tagged::Ring& ring, int from, int to) {
  for (int f = from; f <= to; ++f) ring.Write(f, tagged::Units(f, 0, 40, tagged::kSecond * (1 + f)));
}

// The source playing a list of eight such files, seeking through its "Video" pin.
struct SpacedRingPlayer {
  tagged::Ring ring;
  SourceGraph g;
  IMediaSeeking* video = nullptr;

  explicit SpacedRingPlayer(const wchar_t* leaf) : ring(leaf) {
    WriteSpacedRing(ring, 0, 7);
    ring.Publish(0, 7);
    EXPECT_EQ(g.file->Load(ring.ListName().c_str(), nullptr), S_OK);
    g.ConnectAll();
    video = g.PinSeeking(L"1");
  }
  ~SpacedRingPlayer() { video->Release(); }
  HRESULT Seek(LONGLONG target) { return video->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0); }
};

// A seek plays the file that holds the target from its matching block; a target that lies in no
// file plays the file that follows it, or, past the end, the newest file from its matching block.
// Returning to live (the latest position, a second before the end) lands in the gap before the
// newest file.
TEST(Mpeg2Source, ListSeeksLandInTheFileThatHoldsOrFollowsTheTarget) {
  SpacedRingPlayer p(L"list seeks");
  SourceGraph& g = p.g;
  LONGLONG earliest = 0, latest = 0, duration = 0;
  ASSERT_EQ(p.video->GetAvailable(&earliest, &latest), S_OK);
  ASSERT_EQ(p.video->GetDuration(&duration), S_OK);
  EXPECT_EQ(earliest, Seconds(1));
  EXPECT_EQ(duration, Seconds(8.78));  // the newest file's last pack
  EXPECT_EQ(latest, Seconds(7.78));
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  struct Case {
    const char* name;
    LONGLONG target;
    Tag first;
  };
  const Case cases[] = {
      {"inside a file", Seconds(3.5), {2, 25}},
      {"before the oldest file", Seconds(0.5), {0, 0}},
      {"into the gap between two files", Seconds(4.9), {4, 0}},
      {"to latest, in the gap before the newest file", latest, {7, 0}},
      {"to the duration", duration, {7, 39}},
      {"past the end", Seconds(20), {7, 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(p.Seek(c.target), S_OK);
    std::vector<Tag> expected = UnitsFrom(c.first, 7, 40);
    WaitUntil([&] { return SinceLastFlush(g.sinks[0]).size() >= expected.size(); });
    std::vector<SinkEvent> samples = SinceLastFlush(g.sinks[0]);
    std::vector<Tag> got = tagged::TagsOf(samples);
    EXPECT_EQ(got, expected) << tagged::Describe(got);
    // Stamped from where play begins, or the first picture would wait for the distance; the
    // segment starts there too.
    ASSERT_FALSE(samples.empty());
    EXPECT_GE(samples[0].start, 0);
    EXPECT_LT(samples[0].start, Seconds(0.02));
    EXPECT_EQ(MediaTimesSinceLastFlush(g.sinks[0]), UnitTimes(got));
  }
}

// The ring drops the file a held reader is in: the reader goes on at the new oldest file from
// its start, even when an earlier pass read that file to its end.
TEST(Mpeg2Source, AJumpToTheOldestFileReadsItFromItsStart) {
  SpacedRingPlayer p(L"jump to oldest");
  SourceGraph& g = p.g;
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  // Play file 5 from its middle to the live edge: its reader is left at its end.
  ASSERT_EQ(p.Seek(Seconds(6.5)), S_OK);
  size_t toLive = UnitsFrom({5, 25}, 7, 40).size();
  ASSERT_TRUE(WaitUntil([&] { return SinceLastFlush(g.sinks[0]).size() >= toLive; }));
  // Back into file 4, with the text pin's buffers held as a paused renderer holds them: the
  // reader stops inside file 4.
  g.sinks[2]->Config().holdSamples = true;  // the worker idles at the live edge
  ASSERT_EQ(p.Seek(Seconds(5)), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return g.sinks[2]->HeldSamples() >= 32; }));
  Sleep(100);
  // The ring moves on by five files; then the viewer lets go.
  WriteSpacedRing(p.ring, 8, 12);
  p.ring.Publish(5, 12);
  g.sinks[2]->Config().holdSamples = false;  // the worker waits for a text buffer
  g.sinks[2]->ReleaseHeldSamples();

  std::vector<SinkEvent> samples;
  auto file4 = [](const std::vector<Tag>& tags) {
    size_t n = 0;
    while (n < tags.size() && tags[n] == Tag{4, int(n)}) ++n;
    return n;
  };
  size_t held = 0;
  WaitUntil([&] {
    samples = SinceLastFlush(g.sinks[0]);
    held = file4(tagged::TagsOf(samples));
    return samples.size() >= held + UnitsFrom({5, 0}, 12, 40).size();
  });
  std::vector<Tag> got = tagged::TagsOf(samples);
  ASSERT_GT(held, 0u);
  ASSERT_LT(held, 40u) << "the reader was to stop inside file 4";
  std::vector<Tag> expected = UnitsFrom({4, 0}, 4, 40);
  expected.resize(held);
  for (const Tag& t : UnitsFrom({5, 0}, 12, 40)) expected.push_back(t);
  EXPECT_EQ(got, expected) << tagged::Describe(got);
  ASSERT_GT(samples.size(), held);
  EXPECT_TRUE(samples[held].discontinuity) << "the jump is a discontinuity";
  // The stamps go on from the dropped file, and a new segment keeps each sample's media time.
  EXPECT_EQ(samples[held].start, samples[held - 1].start);
  EXPECT_EQ(MediaTimesSinceLastFlush(g.sinks[0]), UnitTimes(got));
}

// Steps from one file to the next start the scanner afresh, with a discontinuity: nothing of a
// damaged file that ends inside a pack is joined to the next file. A file that cannot be opened
// is passed over like a dropped one: the stamps go on from the file before, where the time that
// lies between two readable files keeps its distance.
TEST(Mpeg2Source, StepsBetweenFilesStartAfresh) {
  Bytes cut = tagged::Units(0, 0, 21, tagged::kSecond);
  cut.resize(20 * tagged::kBlock + 1000);  // into unit 20's video packet
  struct Case {
    const char* name;
    std::vector<Bytes> files;  // empty: named by the list, never written
    int next;                  // the file read after file 0
    LONGLONG nextStamp;        // the stamp of its first unit (play starts at file 0's first unit)
  };
  const Case cases[] = {
      {"a file cut inside a pack", {cut, tagged::Units(1, 0, 20, tagged::kSecond * 2)}, 1, Seconds(1)},
      {"a file that cannot be opened",
       {tagged::Units(0, 0, 20, tagged::kSecond), {}, tagged::Units(2, 0, 20, tagged::kSecond * 3)},
       2,
       Seconds(0.38)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tagged::Ring ring(L"steps");
    for (size_t f = 0; f < c.files.size(); ++f) {
      if (c.files[f].empty())
        ring.Name(int(f));
      else
        ring.Write(int(f), c.files[f]);
    }
    ring.Publish(0, int(c.files.size()) - 1);
    SourceGraph g;
    ASSERT_EQ(g.file->Load(ring.ListName().c_str(), nullptr), S_OK);
    g.ConnectAll();
    ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
    std::vector<Tag> expected = UnitsFrom({0, 0}, 0, 20);
    for (const Tag& t : UnitsFrom({c.next, 0}, c.next, 20)) expected.push_back(t);
    WaitUntil([&] { return g.sinks[0]->SampleCount() >= expected.size(); });
    Sleep(100);
    std::vector<SinkEvent> samples = g.sinks[0]->Samples();
    std::vector<Tag> got = tagged::TagsOf(samples);
    EXPECT_EQ(got, expected) << tagged::Describe(got);
    for (size_t i = 0; i < samples.size() && i < got.size(); ++i) {
      SCOPED_TRACE(tagged::Describe({got[i]}));
      EXPECT_EQ(samples[i].discontinuity, i == 0 || got[i] == (Tag{c.next, 0}));
      EXPECT_EQ(samples[i].start, got[i] == (Tag{c.next, 0}) ? c.nextStamp : Seconds(i * 0.02));
      if (got[i].file != 0) break;
    }
    EXPECT_EQ(MediaTimesSinceLastFlush(g.sinks[0]), UnitTimes(got));
  }
}

// The list is written anew while a paused viewer holds the reader inside a file, the window
// polling the range meanwhile. Another file named at the index being read is read from its
// start; a list that names no files, or whose indexes go back, begins a new ring, read from its
// oldest file even where its files bear the old ones' names. Each is a file change: the scanner
// starts afresh with a discontinuity (the reader stopped inside a video packet, which is never
// joined to the new file) and the stamps go on.
TEST(Mpeg2Source, AListWrittenAnewUnderTheReaderIsAFileChange) {
  enum Rewrite { kOtherFile, kEmptiedThenNewRing, kNewRingWithLowerIndexes };
  struct Case {
    const char* name;
    Rewrite rewrite;
    std::vector<Tag> after;  // what plays once the viewer lets go
  };
  std::vector<Tag> otherFile = UnitsFrom({93, 0}, 93, 20);
  for (const Tag& t : UnitsFrom({4, 0}, 5, 20)) otherFile.push_back(t);
  const Case cases[] = {
      {"another file at the index being read", kOtherFile, otherFile},
      {"no files, then a new ring under the same names", kEmptiedThenNewRing, UnitsFrom({100, 0}, 103, 20)},
      {"a new ring with lower indexes under the same names", kNewRingWithLowerIndexes, UnitsFrom({100, 0}, 103, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tagged::Ring ring(L"rewritten");
    for (int f = 2; f <= 5; ++f) ring.Write(f, tagged::StraddlingUnits(f, 20, tagged::kSecond * (1 + f)));
    ring.Publish(2, 5);
    SourceGraph g;
    ASSERT_EQ(g.file->Load(ring.ListName().c_str(), nullptr), S_OK);
    g.ConnectAll();
    IMediaSeeking* video = g.PinSeeking(L"1");
    g.sinks[2]->Config().holdSamples = true;  // the reader stops in file 3, after 32 units
    ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
    ASSERT_TRUE(WaitUntil([&] { return g.sinks[2]->HeldSamples() >= 32; }));
    Sleep(100);
    LONGLONG earliest = 0, latest = 0;
    auto newRing = [&] {  // files 2 and 3 written over where the reader holds them open
      for (int f = 0; f <= 3; ++f) ring.Write(f, tagged::StraddlingUnits(100 + f, 20, tagged::kSecond * (101 + f)));
      ring.Publish(0, 3);
    };
    if (c.rewrite == kOtherFile) {
      const std::wstring other = ring.dir + L"other.mpg";
      WriteAll(other, tagged::StraddlingUnits(93, 20, tagged::kSecond * 94));
      ring.list.names[3] = std::u16string(other.begin(), other.end());
      ring.Publish(2, 5);
    } else if (c.rewrite == kEmptiedThenNewRing) {
      ring.PublishNone();
      video->GetAvailable(&earliest, &latest);
      newRing();
    } else {
      newRing();
    }
    video->GetAvailable(&earliest, &latest);
    g.sinks[2]->Config().holdSamples = false;
    g.sinks[2]->ReleaseHeldSamples();

    const std::vector<Tag> before = UnitsFrom({2, 0}, 3, 20);
    std::vector<SinkEvent> samples;
    std::vector<Tag> got;
    size_t held = 0;
    WaitUntil([&] {
      samples = g.sinks[0]->Samples();
      got = tagged::TagsOf(samples);
      for (held = 0; held < got.size() && held < before.size() && got[held] == before[held];) ++held;
      return got.size() >= held + c.after.size();
    });
    Sleep(100);
    samples = g.sinks[0]->Samples();
    got = tagged::TagsOf(samples);
    ASSERT_GT(held, 20u);
    ASSERT_LT(held, 40u) << "the reader was to stop inside file 3";
    std::vector<Tag> expected(before.begin(), before.begin() + long(held));
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(got, expected) << tagged::Describe(got);
    ASSERT_GT(samples.size(), held);
    EXPECT_TRUE(samples[held].discontinuity);
    EXPECT_GE(samples[held].start, samples[held - 1].start) << "the stamps go on";
    EXPECT_LE(samples[held].start, samples[held - 1].start + Seconds(0.02));
    EXPECT_EQ(MediaTimesSinceLastFlush(g.sinks[0]), UnitTimes(got));
    video->Release();
  }
}

// --- names that are not disk files

// Runs `call` on a thread of its own; the milliseconds it took, or -1 when it had not returned
// after `patience` ms, in which case `unblock` runs and the call is waited for.
template <typename Call, typename Unblock>
long TimeCall(Call call, Unblock unblock, DWORD patience = 3000) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD start = GetTickCount(), took = 0;
  std::thread thread([&] {
    call();
    took = GetTickCount() - start;
    SetEvent(done);
  });
  bool returned = WaitForSingleObject(done, patience) == WAIT_OBJECT_0;
  if (!returned) unblock();
  thread.join();
  CloseHandle(done);
  return returned ? long(took) : -1;
}

// A name that opens a pipe (or any other handle that is not a disk file) is refused like a file
// that cannot be opened: nothing reads from it, so a pipe whose server never writes holds none of
// the calls the window makes (loading, position queries, Stop).
TEST(Mpeg2Source, APipeIsNotReadAndHoldsNoCallOfTheWindow) {
  const std::wstring pipe = L"\\\\.\\pipe\\quillon-playback-" + std::to_wstring(GetCurrentProcessId());
  enum Named { kRecording, kListEntry, kList };
  const char* const kNamed[] = {"loaded as the recording", "named by a recording list", "loaded as the list"};
  for (Named named : {kRecording, kListEntry, kList}) {
    for (bool stop : {false, true}) {
      SCOPED_TRACE(std::string(kNamed[named]) + (stop ? ", Stop" : ", GetAvailable"));
      // The server waits for a client and never writes.
      const std::wstring name = named == kList ? pipe + L".lst" : pipe;
      HANDLE server =
          CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr);
      ASSERT_NE(server, INVALID_HANDLE_VALUE);
      auto closePipe = [&] {
        CloseHandle(server);
        server = INVALID_HANDLE_VALUE;
      };
      tagged::Ring ring(L"pipe");
      ring.list.names[0] = std::u16string(pipe.begin(), pipe.end());
      ring.Publish(0, 0);
      SourceGraph g;
      const std::wstring loaded = named == kListEntry ? ring.ListName() : name;
      HRESULT hr = E_FAIL;
      long took = TimeCall([&] { hr = g.file->Load(loaded.c_str(), nullptr); }, closePipe);
      EXPECT_GE(took, 0) << "Load waited for the pipe";
      EXPECT_LT(took, 500);
      EXPECT_EQ(hr, named == kRecording ? HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) : S_OK);
      g.ConnectAll();
      ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
      Sleep(200);  // the worker's first passes
      IMediaSeeking* video = g.PinSeeking(L"1");
      if (stop) {
        took = TimeCall([&] { g.graph.Stop(); }, closePipe);
        EXPECT_GE(took, 0) << "Stop waited for the pipe";
      } else {
        LONGLONG earliest = -1, latest = -1;
        took = TimeCall([&] { video->GetAvailable(&earliest, &latest); }, closePipe);
        EXPECT_GE(took, 0) << "GetAvailable waited for the pipe";
        EXPECT_EQ(earliest, 0);
      }
      EXPECT_LT(took, 500);
      for (CRecordingSink* sink : g.sinks) EXPECT_EQ(sink->SampleCount(), 0u);
      video->Release();
      if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    }
  }
}

// --- time stamps on the graph's clock

// The source's video and text into renderer doubles that render each sample when the graph's
// clock reaches its time.
struct RenderedGraph {
  ComScope com;
  CTestGraph graph;
  IBaseFilter* filter = nullptr;
  IFileSourceFilter* file = nullptr;
  CRecordingRenderer* video = nullptr;
  CRecordingRenderer* text = nullptr;

  RenderedGraph() {
    EXPECT_EQ(graph.Init(), S_OK);
    HRESULT hr = E_FAIL;
    CUnknown* source = CMPEG2Source::CreateInstance(nullptr, &hr);
    EXPECT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(graph.Add(filter, L"MPEG-2 Source"), S_OK);
    video = CRecordingRenderer::Create();
    text = CRecordingRenderer::Create();
    video->AddRef();
    text->AddRef();
    EXPECT_EQ(graph.Add(video->Filter(), L"video renderer"), S_OK);
    EXPECT_EQ(graph.Add(text->Filter(), L"text renderer"), S_OK);
  }
  ~RenderedGraph() {
    graph.Teardown();
    video->Release();
    text->Release();
    file->Release();
    filter->Release();
  }
  void Connect() {
    EXPECT_EQ(graph.Connect(filter, L"1", video->Filter(), L"In"), S_OK);
    EXPECT_EQ(graph.Connect(filter, L"3", text->Filter(), L"In"), S_OK);
  }
};

// The index of the first rendered video sample of file `file` or later; -1 when none came.
long FirstRenderedOf(const std::vector<CRecordingRenderer::Rendered>& rendered, int file) {
  for (size_t i = 0; i < rendered.size(); ++i)
    if (tagged::TagOf(rendered[i].bytes).file >= file) return long(i);
  return -1;
}

// The viewer pauses for longer than the ring holds, and the ring drops the file the reader was
// held in. Once running again the picture goes on from the new oldest file at once: the stamps
// go on from where the dropped file left them instead of jumping by the time the ring dropped.
TEST(Mpeg2Source, APauseLongerThanTheRingDoesNotHoldThePicture) {
  tagged::Ring ring(L"long pause");
  for (int f = 0; f < 8; ++f) ring.Write(f, tagged::Units(f, 0, 50, tagged::kSecond * (1 + f)));  // no gaps
  ring.Publish(0, 7);
  RenderedGraph g;
  ASSERT_EQ(g.file->Load(ring.ListName().c_str(), nullptr), S_OK);
  g.Connect();
  DWORD started = GetTickCount();
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  ASSERT_TRUE(g.video->WaitForRendered(1, 5000));
  DWORD firstPicture = GetTickCount() - started;
  ASSERT_TRUE(g.video->WaitForRendered(25, 5000));
  ASSERT_TRUE(SUCCEEDED(g.graph.Pause()));
  Sleep(300);  // the reader runs on until the text pin's buffers are all waiting
  for (int f = 8; f < 13; ++f) ring.Write(f, tagged::Units(f, 0, 50, tagged::kSecond * (1 + f)));
  ring.Publish(5, 12);
  Sleep(200);
  ASSERT_TRUE(SUCCEEDED(g.graph.Run()));
  DWORD resumed = GetTickCount();
  std::vector<CRecordingRenderer::Rendered> rendered;
  long jump = -1;
  WaitUntil(
      [&] {
        rendered = g.video->RenderedSamples();
        jump = FirstRenderedOf(rendered, 5);
        return jump >= 0;
      },
      15000);
  DWORD afterResume = GetTickCount() - resumed;
  ASSERT_GT(jump, 0);
  const CRecordingRenderer::Rendered& before = rendered[size_t(jump) - 1];
  const CRecordingRenderer::Rendered& after = rendered[size_t(jump)];
  printf(
      "first picture after %lu ms (stamped %lld ms); unit %s then %s: stamps %lld -> %lld ms, rendered at %lld -> "
      "%lld ms of stream time; the new file's first picture %lu ms after the resume\n",
      firstPicture, rendered[0].start / 10000, tagged::Describe({tagged::TagOf(before.bytes)}).c_str(),
      tagged::Describe({tagged::TagOf(after.bytes)}).c_str(), before.start / 10000, after.start / 10000,
      before.renderedAt / 10000, after.renderedAt / 10000, afterResume);
  EXPECT_LT(rendered[0].start, Seconds(0.02)) << "play began at the oldest file: its first picture does not wait";
  EXPECT_EQ(tagged::TagOf(after.bytes), (Tag{5, 0}));
  EXPECT_LE(after.start - before.start, Seconds(0.1)) << "the stamps go on across the jump";
  EXPECT_LT(after.renderedAt - before.renderedAt, Seconds(2)) << "the picture held";
}

}  // namespace
