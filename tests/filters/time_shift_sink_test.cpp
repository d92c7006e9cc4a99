// The own time-shift sink and its video analyzer in Wine graphs: a feed standing in for the
// demultiplexer writes the ring while the recording playback source reads its list as it grows;
// seeking over the ring, a recording beside it, a full disk, and the sink's names and pins.
#include "filters/time_shift_sink.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "common/modulation.h"
#include "demux/win/mpeg2_demultiplexer.h"
#include "filters/network_provider.h"
#include "filters/program_stream_scanner.h"
#include "filters/recording_list.h"
#include "filters/sink_events.h"
#include "filters/sink_write.h"
#include "filters/tee.h"
#include "filters/text_source.h"
#include "filters/time_shift_writer.h"
#include "filters/video_analyzer.h"
#include "tests/doubles/files_in.h"
#include "tests/doubles/read_all.h"
#include "tests/doubles/transform_double.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/feed_source.h"
#include "tests/filters/playback_graph.h"
#include "tests/filters/time_shift_tuner_side.h"

namespace {

using namespace timeshift;

Bytes Repeat(const Bytes& bytes, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::vector<Bytes> Texts(int count) {
  std::vector<Bytes> texts;
  for (int i = 0; i < count; ++i) texts.push_back(Channel(i % 2 ? u"Later" : u"News \x4E2D", 30 + i));
  return texts;
}

// Timed video samples never jump: across files and time lines the stamps run on.
void ExpectContinuousTimes(const std::vector<SinkEvent>& samples) {
  REFERENCE_TIME last = -1;
  int timed = 0;
  for (const SinkEvent& e : samples) {
    if (!e.hasTime) continue;
    if (last >= 0) {
      EXPECT_LT(e.start - last, 10000000) << "a gap at sample " << timed;
      EXPECT_GT(e.start - last, -6000000) << "a step back at sample " << timed;
    }
    last = e.start;
    ++timed;
  }
  EXPECT_GT(timed, 10);
}

// Until the sink has had nothing new for a while (the reader waits at the end of the ring).
bool WaitForQuiet(CRecordingSink* sink, DWORD ms = 15000) {
  size_t seen = SIZE_MAX;
  DWORD since = GetTickCount();
  return WaitUntil(
      [&] {
        size_t now = sink->Events().size();
        if (now != seen) {
          seen = now;
          since = GetTickCount();
        }
        return GetTickCount() - since >= 300;
      },
      ms);
}

bool WaitForBytes(SourceGraph& player, int pin, size_t bytes, DWORD ms = 15000) {
  return WaitUntil([&] { return Join(player.sinks[pin]->Samples()).size() >= bytes; }, ms);
}

TEST(TimeShiftSink, RoundTripWhileTheListGrows) {
  std::wstring dir = TempDir(L"timeshift-round-trip");
  std::wstring list = dir + L"6F1D2C3B4A5948372615A4B3C2D1E0F0.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  std::vector<Bytes> texts = Texts(4);
  {
    TunerSide tuner;
    tuner.Connect(list, 5000000);
    // The list is there, with zero files, before anything runs.
    RecordingList made;
    ASSERT_TRUE(ReadList(list, &made));
    EXPECT_EQ(made.count, 0);
    LPOLESTR current = nullptr;
    ASSERT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::wstring(current), list);
    CoTaskMemFree(current);

    SourceGraph player;
    ASSERT_EQ(player.file->Load(list.c_str(), nullptr), S_OK);
    player.ConnectAll();
    ASSERT_TRUE(SUCCEEDED(player.graph.Run()));
    ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
    ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, texts, 4, 0)));
    ASSERT_TRUE(WaitForBytes(player, 0, 4 * video.size()));
    ASSERT_TRUE(WaitForBytes(player, 1, 4 * ac3.size()));
    ASSERT_TRUE(WaitUntil([&] { return player.sinks[2]->SampleCount() >= 4; }));
    EXPECT_EQ(Join(player.sinks[0]->Samples()), Repeat(video, 4));
    EXPECT_EQ(Join(player.sinks[1]->Samples()), Repeat(ac3, 4));
    std::vector<SinkEvent> got = player.sinks[2]->Samples();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].bytes, texts[i]) << "channel info sample " << i << " whole";
    ExpectContinuousTimes(player.sinks[0]->Samples());
    EXPECT_EQ(tuner.sink->Writer()->Dropped(), 0u);

    // The ring turned over at sequence headers, and every block of every file holds a pack.
    RecordingList ring;
    ASSERT_TRUE(ReadList(list, &ring));
    EXPECT_GE(ring.newest, 3);
    EXPECT_EQ(ring.count, ring.newest - ring.oldest + 1);
    EXPECT_GT(ring.changeCounter, ring.newest + 1);
    for (int32_t index = ring.oldest; index <= ring.newest; ++index) {
      SCOPED_TRACE(index);
      Bytes segment = ReadAll(NameOf(ring, index));
      ASSERT_FALSE(segment.empty());
      EXPECT_EQ(segment.size() % 2048, 0u);
      ProgramStreamScanner block, stream;
      for (size_t at = 0; at < segment.size(); at += 2048) {
        block.Reset();
        block.firstPackClock = -1;
        block.Put(segment.data() + at, 2048);
        EXPECT_GE(block.firstPackClock, 0) << "block at " << at;
      }
      stream.Put(segment.data(), segment.size());
      Bytes start(4);
      ASSERT_GE(stream.video.Count(), 4u);
      stream.video.Take(start.data(), 4);
      if (index > 0) {
        EXPECT_EQ(start, (Bytes{0, 0, 1, 0xB3})) << "a file begins at a sequence header";
      }
    }
  }
  // The sink is gone and so is its buffer.
  EXPECT_EQ(GetFileAttributesW(list.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(TimeShiftSink, OneClockAcrossAChannelChange) {
  std::wstring list = TempDir(L"timeshift-channel") + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  TunerSide tuner;
  tuner.Connect(list, 5000000);
  SourceGraph player;
  ASSERT_EQ(player.file->Load(list.c_str(), nullptr), S_OK);
  player.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(player.graph.Run()));
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, Texts(2), 2, 50000000)));
  // The new channel's times start again from nothing.
  tuner.feed->Flush();
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, Texts(2), 2, 0, true)));
  ASSERT_TRUE(WaitForBytes(player, 0, 4 * video.size()));
  ASSERT_TRUE(WaitForBytes(player, 1, 4 * ac3.size()));
  EXPECT_EQ(Join(player.sinks[0]->Samples()), Repeat(video, 4));
  EXPECT_EQ(Join(player.sinks[1]->Samples()), Repeat(ac3, 4));
  ExpectContinuousTimes(player.sinks[0]->Samples());
  std::vector<SinkEvent> texts = player.sinks[2]->Samples();
  ASSERT_EQ(texts.size(), 4u);
  for (size_t i = 1; i < texts.size(); ++i) EXPECT_GT(texts[i].start, texts[i - 1].start);
}

// Behind a full ring: the reader holds its first file while the ring drops it; afterwards the
// playback source seeks back, forward and to the newest position through its video pin.
TEST(TimeShiftSink, SeekingOverTheRingAndTheRingDroppingFilesBehindTheReader) {
  std::wstring list = TempDir(L"timeshift-seek") + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  Bytes all = Repeat(video, 14);
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  RecordingSinkConfig held;
  held.blockReceive = true;  // the player's video sink holds the reader at its first sample
  SourceGraph player(held);
  ASSERT_EQ(player.file->Load(list.c_str(), nullptr), S_OK);
  player.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(player.graph.Run()));
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, 0)));
  ASSERT_TRUE(WaitUntil([&] { return player.sinks[0]->BlockedReceives() == 1; }));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 13, kPass)));
  RecordingList ring;
  ASSERT_TRUE(ReadList(list, &ring));
  ASSERT_GT(ring.oldest, 0) << "the ring dropped files the reader has not finished";
  EXPECT_EQ(ring.count, 8);

  for (CRecordingSink* sink : player.sinks) sink->ReleaseReceive();
  // What the reader had open it reads on; then it jumps to the oldest live file and reads to the
  // newest end: a head of the stream and its tail, nothing out of order.
  ASSERT_TRUE(WaitForQuiet(player.sinks[0]));
  Bytes got = Join(player.sinks[0]->Samples());
  ASSERT_LT(got.size(), all.size());
  size_t head = 0;
  while (head < got.size() && got[head] == all[head]) ++head;
  EXPECT_GT(head, 0u);
  EXPECT_TRUE(std::equal(got.begin() + head, got.end(), all.end() - (got.size() - head)));
  // The reader let go of the dropped file, which the ring had deleted.
  EXPECT_TRUE(WaitUntil([&] {
    return GetFileAttributesW((TempDir(L"timeshift-seek") + L"buffer-00000000.mpg").c_str()) == INVALID_FILE_ATTRIBUTES;
  }));

  // The available range is the live files', the newest second held back.
  IMediaSeeking* seeking = player.PinSeeking(L"1");
  LONGLONG earliest = 0, latest = 0;
  ASSERT_EQ(seeking->GetAvailable(&earliest, &latest), S_OK);
  EXPECT_GT(latest - earliest, 10000000);
  ASSERT_TRUE(SUCCEEDED(player.graph.Pause()));
  struct Seek {
    const char* name;
    LONGLONG target;
  } seeks[] = {{"back", earliest + 2000000}, {"forward", (earliest + latest) / 2}, {"to the newest", latest}};
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.name);
    player.Clear();
    LONGLONG target = s.target;
    ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_TRUE(player.sinks[0]->WaitForSamples(1));
    std::vector<SinkEvent> events = player.sinks[0]->Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[2].kind, SinkEvent::NewSegment);
    EXPECT_EQ(events[2].start, s.target);
    // From a pack near the target: the first stamp lies within a second of it, and the bytes
    // run on to the stream's end.
    std::vector<SinkEvent> samples = player.sinks[0]->Samples();
    EXPECT_TRUE(samples[0].discontinuity);
    for (const SinkEvent& e : samples)
      if (e.hasTime) {
        EXPECT_GE(e.start, -10000000);
        EXPECT_LT(e.start, 10000000);
        break;
      }
    ASSERT_TRUE(WaitForQuiet(player.sinks[0]));
    Bytes after = Join(player.sinks[0]->Samples());
    ASSERT_GE(after.size(), 4u);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), all.end() - after.size()));
  }
  seeking->Release();
}

// A format-0 recording while the ring runs: written from the next sequence header until
// "dummy.mpg", playable on its own, and the ring goes on as before.
TEST(TimeShiftSink, RecordingBesideTheRing) {
  std::wstring dir = TempDir(L"timeshift-recording");
  std::wstring list = dir + L"buffer.lst", recording = dir + L"2024-01-05 News.mpg";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  std::vector<Bytes> texts = Texts(5);
  TunerSide tuner;
  tuner.Connect(list, 5000000);
  SourceGraph ring;
  ASSERT_EQ(ring.file->Load(list.c_str(), nullptr), S_OK);
  ring.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(ring.graph.Run()));
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  auto pass = [&](int first, int count) {
    std::vector<Bytes> some(texts.begin() + first, texts.begin() + first + count);
    return feed::Interleave(video, ac3, some, count, first * kPass);
  };
  ASSERT_TRUE(tuner.Feed(pass(0, 2)));
  ASSERT_EQ(tuner.file->SetFileName(recording.c_str(), nullptr), S_OK);
  ASSERT_TRUE(tuner.Feed(pass(2, 2)));
  ASSERT_EQ(tuner.file->SetFileName(L"dummy.mpg", nullptr), S_OK);
  ASSERT_TRUE(tuner.Feed(pass(4, 1)));

  ASSERT_TRUE(WaitForBytes(ring, 0, 5 * video.size()));
  ASSERT_TRUE(WaitForBytes(ring, 1, 5 * ac3.size()));
  EXPECT_EQ(Join(ring.sinks[0]->Samples()), Repeat(video, 5)) << "the ring is unaffected";
  EXPECT_EQ(Join(ring.sinks[1]->Samples()), Repeat(ac3, 5));

  SourceGraph played;
  ASSERT_EQ(played.file->Load(recording.c_str(), nullptr), S_OK);
  played.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(played.graph.Run()));
  ASSERT_TRUE(played.WaitForEnd());
  EXPECT_EQ(Join(played.sinks[0]->Samples()), Repeat(video, 2));
  EXPECT_EQ(Join(played.sinks[1]->Samples()), Repeat(ac3, 2));
  std::vector<SinkEvent> got = played.sinks[2]->Samples();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, texts[2]);
  EXPECT_EQ(got[1].bytes, texts[3]);
  ExpectContinuousTimes(played.sinks[0]->Samples());
  // The recording has a clock of its own: played from its start, its first picture is due
  // within the time a new ring's is (a second), not after the time the ring had run (1.5 s).
  std::vector<SinkEvent> pictures = played.sinks[0]->Samples();
  auto timed = std::find_if(pictures.begin(), pictures.end(), [](const SinkEvent& e) { return e.hasTime; });
  ASSERT_NE(timed, pictures.end());
  EXPECT_LE(timed->start, 11000000);
  played.graph.Teardown();
  EXPECT_TRUE(DeleteFileW(recording.c_str())) << "the recording is closed";
}

// A reader that holds the list keeps it from being replaced: the new list waits until the reader
// lets go, and is never written over the old one in place, where a reader could take half of
// each.
TEST(TimeShiftSink, AListHeldByAReaderIsReplacedOnceItLetsGo) {
  std::wstring list = TempDir(L"timeshift-held") + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  TunerSide tuner;
  tuner.Connect(list, 5000000);
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, 0)));
  RecordingList before;
  ASSERT_TRUE(ReadList(list, &before));
  HANDLE held = CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto readHeld = [&] {
    Bytes bytes(kRecordingListBytes + 1);
    DWORD read = 0;
    SetFilePointer(held, 0, nullptr, FILE_BEGIN);
    ReadFile(held, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
  };
  const Bytes old = readHeld();
  tuner.feed->Feed(feed::Interleave(video, ac3, {}, 2, kPass));  // new files of the ring
  ASSERT_TRUE(WaitUntil([&] { return tuner.feed->Delivered() == tuner.feed->Count(); }, 10000));
  Sleep(300);
  EXPECT_EQ(readHeld(), old) << "the list was written in place under its reader";
  CloseHandle(held);
  ASSERT_TRUE(tuner.sink->Writer()->WaitUntilWritten(10000));
  RecordingList after;
  ASSERT_TRUE(WaitUntil([&] { return ReadList(list, &after) && after.newest > before.newest; }, 5000));
  EXPECT_GT(after.changeCounter, before.changeCounter);
  for (int32_t index = after.oldest; index <= after.newest; ++index)
    EXPECT_GT(ReadAll(NameOf(after, index)).size(), 0u) << index;
}

// The ring goes on whatever another program does with its list: the files are written, the new
// list waits beside the held one and takes its place once it is let go, and the viewer hears of
// nothing.
TEST(TimeShiftSink, AListHeldByAnotherProgramNeverStopsTheRing) {
  const std::wstring dir = EmptyTempDir(L"timeshift-held-elsewhere"), list = dir + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  int pass = 0;
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, pass++ * kPass)));
  RecordingList before;
  ASSERT_TRUE(ReadList(list, &before));
  HANDLE held = HoldWithoutSharingDeletion(list);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FeedWhileHeld(tuner, &pass, [] {});
  std::vector<std::wstring> unnamed = Unnamed(dir, list);
  const size_t cut = size_t(std::count_if(unnamed.begin(), unnamed.end(), [](const std::wstring& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, L".mpg") == 0;
  }));
  EXPECT_GE(cut, 4u) << "files written while the list was held";
  // Even the list that waits beside the held one taken away (a cleaner): it is written again.
  EXPECT_TRUE(DeleteFileW((list + L"~").c_str()));
  Sleep(100);
  CloseHandle(held);

  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, pass++ * kPass)));
  RecordingList after;
  ASSERT_TRUE(ReadList(list, &after));
  EXPECT_GE(after.newest, before.newest + int32_t(cut)) << "the list caught up";
  EXPECT_EQ(after.count, 8);
  for (int32_t index = after.oldest; index <= after.newest; ++index)
    EXPECT_GT(ReadAll(NameOf(after, index)).size(), 0u) << index;
  WaitUntil([&] { return Unnamed(dir, list).empty(); });
  EXPECT_EQ(Unnamed(dir, list), std::vector<std::wstring>{}) << "the files it dropped went";
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 2, pass * kPass)));
  RecordingList later;
  ASSERT_TRUE(ReadList(list, &later));
  EXPECT_GT(later.newest, after.newest) << "and it goes on growing";
  EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 100)) << "a held list is no failure";
}

// While the list is held, the sink's callers (the window's thread starts and stops recordings
// through it) are answered at once, never after a wait for the list.
TEST(TimeShiftSink, ItsCallersAreAnsweredAtOnceWhileTheListIsHeld) {
  const std::wstring dir = EmptyTempDir(L"timeshift-held-callers"), list = dir + L"buffer.lst";
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  HANDLE held = HoldWithoutSharingDeletion(list);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD slowest[3] = {};
  auto timed = [](DWORD* slowest, auto call) {
    const DWORD start = GetTickCount();
    call();
    *slowest = std::max(*slowest, GetTickCount() - start);
  };
  int pass = 0, ticks = 0;
  FeedWhileHeld(tuner, &pass, [&] {
    timed(&slowest[0], [&] {
      LPOLESTR current = nullptr;
      EXPECT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
      CoTaskMemFree(current);
    });
    if (ticks++ % 4) return;
    // A new file each time: replacing one that holds data waits for the disk, not for the sink.
    const std::wstring recording = dir + L"2024-01-05 News " + std::to_wstring(ticks) + L".mpg";
    timed(&slowest[1], [&] { EXPECT_EQ(tuner.file->SetFileName(recording.c_str(), nullptr), S_OK); });
    timed(&slowest[2], [&] { EXPECT_EQ(tuner.file->SetFileName(L"dummy.mpg", nullptr), S_OK); });
  });
  CloseHandle(held);
  EXPECT_LT(slowest[0], 100u) << "GetCurFile";
  EXPECT_LT(slowest[1], 100u) << "SetFileName, a recording";
  EXPECT_LT(slowest[2], 100u) << "SetFileName, the recording's end";
}

// A new ring starts at once over an old list that another program holds, under the same name or
// another; the old list goes once it is let go.
TEST(TimeShiftSink, ANewRingStartsOverAHeldOldList) {
  const std::wstring dir = EmptyTempDir(L"timeshift-held-old");
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  for (const wchar_t* next : {L"next.lst", L"buffer.lst"}) {
    SCOPED_TRACE(testing::Message() << "new list " << std::string(next, next + wcslen(next)));
    const std::wstring old = dir + L"buffer.lst", list = dir + next;
    TunerSide tuner;
    tuner.Connect(old, 3000000);
    ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
    int pass = 0;
    ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 3, pass * kPass)));
    pass += 3;
    HANDLE held = HoldWithoutSharingDeletion(old);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DWORD start = GetTickCount();
    EXPECT_EQ(tuner.file->SetFileName(list.c_str(), nullptr), S_OK);
    EXPECT_LT(GetTickCount() - start, 100u);
    LPOLESTR current = nullptr;
    ASSERT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::wstring(current), list);
    CoTaskMemFree(current);
    ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, pass++ * kPass)));
    CloseHandle(held);

    ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 2, pass * kPass)));
    RecordingList ring;
    ASSERT_TRUE(ReadList(list, &ring));
    EXPECT_GE(ring.count, 2);
    EXPECT_EQ(ring.changeCounter, ring.newest + 2) << "the new ring's list, counted from its start";
    for (int32_t index = ring.oldest; index <= ring.newest; ++index)
      EXPECT_GT(ReadAll(NameOf(ring, index)).size(), 0u) << index;
    WaitUntil([&] { return Unnamed(dir, list).empty(); });
    EXPECT_EQ(Unnamed(dir, list), std::vector<std::wstring>{}) << "the old ring left nothing behind";
  }
}

// A full ring whose new list cannot be put in place, because another program holds the old one
// or the disk has no room for it: the file it drops stays only as long as a list names it, and
// nothing of the ring is left once the sink goes.
TEST(TimeShiftSink, AFullRingWhoseListCannotBeReplacedLeavesNoFileBehind) {
  static std::atomic<bool> listFits{true};
  struct Disk {
    // Room for the ring's packs of 2,048 bytes, none for a list of 4,272.
    static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
      if (!listFits && size == kRecordingListBytes) {
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
      return WriteFile(file, data, size, written, nullptr);
    }
  };
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "a list held by another program" : "no room for a new list");
    const std::wstring dir = EmptyTempDir(L"timeshift-full-ring"), list = dir + L"buffer.lst";
    HANDLE holder = INVALID_HANDLE_VALUE;
    struct Restore {
      ~Restore() {
        g_SinkWriteFile = WriteFile;
        listFits = true;
      }
    } restore;
    {
      TunerSide tuner;
      tuner.Connect(list, 3000000);
      g_SinkWriteFile = Disk::Write;
      ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
      ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 8, 0)));
      RecordingList ring;
      ASSERT_TRUE(ReadList(list, &ring));
      ASSERT_EQ(ring.count, 8);
      ASSERT_GT(ring.oldest, 0) << "the ring is full and drops files";
      if (held) {
        holder = HoldWithoutSharingDeletion(list);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
      } else {
        listFits = false;
      }
      ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 2, 8 * kPass)));
      if (!held) {
        EXPECT_TRUE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 5000)) << "a full disk is reported";
      }
      for (int32_t index = ring.oldest; index <= ring.newest; ++index)
        EXPECT_NE(GetFileAttributesW(NameOf(ring, index).c_str()), INVALID_FILE_ATTRIBUTES)
            << "a file that the list on disk names went: " << index;
    }
    std::vector<std::wstring> left = FilesIn(dir);
    if (held) {
      EXPECT_EQ(left, std::vector<std::wstring>{L"buffer.lst"}) << "only the list that is still held";
      CloseHandle(holder);
    } else {
      EXPECT_EQ(left, std::vector<std::wstring>{});
    }
  }
}

// A full disk: the files are closed with what they hold, the feed is never held up, the UI hears
// of it once, and the next run writes again in a new file.
TEST(TimeShiftSink, FullDiskKeepsTheLivePathRunning) {
  static std::atomic<long long> room{0};
  struct Disk {
    static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
      if (room < size) {
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
      room -= size;
      return WriteFile(file, data, size, written, nullptr);
    }
  };
  std::wstring list = TempDir(L"timeshift-full") + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  TunerSide tuner;
  tuner.Connect(list, 5000000);
  room = 40 * 2048;
  g_SinkWriteFile = Disk::Write;
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, Texts(3), 3, 0))) << "the feed went on";
  LONG_PTR param = 0;
  EXPECT_TRUE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 5000, &param));
  EXPECT_EQ(HRESULT(param), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 300)) << "reported once";
  RecordingList ring;
  ASSERT_TRUE(ReadList(list, &ring));
  std::wstring last = NameOf(ring, ring.newest);
  HANDLE exclusive = CreateFileW(last.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << "the file was closed";
  CloseHandle(exclusive);
  EXPECT_EQ(ReadAll(last).size() % 2048, 0u) << "what it holds is whole packs";

  // Room again and a recording asked for: its file name clears the failure, and it is written.
  room = 1LL << 40;
  const std::wstring recording = TempDir(L"timeshift-full") + L"after the failure.mpg";
  ASSERT_EQ(tuner.file->SetFileName(recording.c_str(), nullptr), S_OK);
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, 3 * kPass)));
  ASSERT_EQ(tuner.file->SetFileName(L"dummy.mpg", nullptr), S_OK);
  EXPECT_GT(ReadAll(recording).size(), 0u) << "the recording after the failure stayed empty";
  EXPECT_TRUE(DeleteFileW(recording.c_str()));

  // Room again: a restart goes on in a new file.
  room = 1LL << 40;
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Stop()));
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, 0)));
  RecordingList after;
  ASSERT_TRUE(ReadList(list, &after));
  EXPECT_GT(after.newest, ring.newest);
  EXPECT_GT(ReadAll(NameOf(after, after.newest)).size(), 0u);
  g_SinkWriteFile = WriteFile;
}

TEST(TimeShiftSink, NamesAndPins) {
  std::wstring dir = TempDir(L"timeshift-names");
  TunerSide tuner;
  LPOLESTR current = reinterpret_cast<LPOLESTR>(1);
  ASSERT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(tuner.file->SetFileName(nullptr, nullptr), E_POINTER);
  std::wstring tooLong = dir + std::wstring(260, L'x') + L".lst";
  EXPECT_EQ(tuner.file->SetFileName(tooLong.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(FAILED(tuner.file->SetFileName((dir + L"no folder\\buffer.lst").c_str(), nullptr)));
  EXPECT_TRUE(FAILED(tuner.file->SetFileName((dir + L"no folder\\recording.mpg").c_str(), nullptr)));
  EXPECT_EQ(tuner.file->SetFileName(L"C:\\somewhere\\DUMMY.MPG", nullptr), S_OK) << "stops a recording, if any";

  // A second list replaces the first, whose file goes.
  std::wstring first = dir + L"first.lst", second = dir + L"second.lst";
  ASSERT_EQ(tuner.file->SetFileName(first.c_str(), nullptr), S_OK);
  ASSERT_NE(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(tuner.file->SetFileName(second.c_str(), nullptr), S_OK);
  // Files go on a thread of the sink's own: the caller never waits for them.
  EXPECT_TRUE(WaitUntil([&] { return GetFileAttributesW(first.c_str()) == INVALID_FILE_ATTRIBUTES; }));
  RecordingList made;
  ASSERT_TRUE(ReadList(second, &made));
  EXPECT_EQ(made.count, 0);
  EXPECT_EQ(made.changeCounter, 1);

  // Each input takes its own stream only, so the tuner graph's first-fit connections land right.
  EXPECT_EQ(CTestGraph::PinNames(tuner.sink), (std::vector<std::wstring>{L"Video", L"Audio", L"Text"}));
  EXPECT_TRUE(FAILED(tuner.graph.Connect(tuner.feed, L"2", tuner.sink, L"Video")));
  EXPECT_TRUE(FAILED(tuner.graph.Connect(tuner.feed, L"3", tuner.sink, L"Audio")));
  EXPECT_TRUE(FAILED(tuner.graph.Connect(tuner.feed, L"1", tuner.sink, L"Text")));
  EXPECT_EQ(tuner.graph.Connect(tuner.feed, L"3", tuner.sink, L"Text"), S_OK);
  EXPECT_TRUE(FAILED(tuner.graph.Connect(tuner.feed, L"2", tuner.analyzer, L"Input")));
}

// Passes samples on unchanged once it is opened; until then a Receive waits (Stop opens it).
class CValve : public CTransformDouble {
 public:
  CValve() : CTransformDouble(TEXT("valve"), nullptr, GUID_NULL, nullptr, L"In", L"Out") {
    m_hOpen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~CValve() override { CloseHandle(m_hOpen); }
  void Open() { SetEvent(m_hOpen); }
  STDMETHODIMP Stop() override {
    Open();
    return CTransformDouble::Stop();
  }

 protected:
  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  void OnInputConnected(const CMediaType& type) override { m_Type = type; }
  HRESULT GetOutputType(int position, CMediaType* pmt) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_Type;
    return S_OK;
  }
  long OutputBufferSize() override { return CTextSource::kSampleBytes; }
  HRESULT Process(IMediaSample* sample) override {
    WaitForSingleObject(m_hOpen, INFINITE);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    return Send(data, sample->GetActualDataLength(), timed ? &start : nullptr, timed ? &stop : nullptr,
                sample->IsSyncPoint() == S_OK, sample->IsDiscontinuity() == S_OK);
  }

 private:
  HANDLE m_hOpen;
  CMediaType m_Type;
};

// The tuner graph's time-shift side with the demultiplexer: an ffmpeg-made transport stream
// played three times over (its clocks jump back at each pass) -> demultiplexer -> analyzer ->
// sink, AC-3 and the text source's channel info beside it. What the demultiplexer delivered comes
// back byte for byte from the recording playback source, on one continuous clock. The push source
// runs faster than the stream's own pace while the text source stamps the graph's clock, so the
// channel info is held back until the demultiplexer's streams are written: interleaved, where its
// times fell among theirs would depend on how fast the machine is.
TEST(TimeShiftSink, DemultiplexerRoundTrip) {
  std::wstring list = TempDir(L"timeshift-demux") + L"buffer.lst";
  RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Quillon\\MPEG2Demultiplexer");
  ComScope com;
  CTestGraph graph;
  ASSERT_EQ(graph.Init(), S_OK);
  std::vector<IUnknown*> held;
  auto add = [&](IBaseFilter* filter, const wchar_t* name) {
    held.push_back(filter);
    EXPECT_EQ(graph.Add(filter, name), S_OK);
  };
  auto make = [&](LPFNNewCOMObject create, const wchar_t* name) {
    HRESULT hr = E_FAIL;
    IBaseFilter* filter = nullptr;
    create(nullptr, &hr)->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    add(filter, name);
    return filter;
  };
  Bytes ts = Fixture("demux/av.ts");
  PushSourceConfig config;
  config.type.majortype = MEDIATYPE_Stream;
  config.type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
  config.data = ts;
  config.sampleSize = 188 * 64;
  config.timed = false;
  config.loop = true;
  config.maxSamples = long(3 * ((ts.size() + 188 * 64 - 1) / (188 * 64)));
  CPushSource* source = CPushSource::Create(config);
  source->AddRef();
  add(source, L"Source");
  IBaseFilter* provider = make(CNetworkProvider::CreateInstance, L"Tolvane Works Network Provider");
  IBaseFilter* demux = make(CMPEG2Demultiplexer::CreateInstance, L"Demux");
  IBaseFilter* videoTee = make(CTee::CreateInstance, L"video tee");
  IBaseFilter* audioTee = make(CTee::CreateInstance, L"audio tee");
  IBaseFilter* analyzer = make(CVideoAnalyzer::CreateInstance, L"Video Analyzer");
  IBaseFilter* text = make(CTextSource::CreateInstance, L"Text Source");
  auto* valve = new CValve;
  valve->AddRef();
  add(valve, L"valve");
  IBaseFilter* sinkFilter = make(CTimeShiftSink::CreateInstance, L"Time Shift Sink");
  auto* sink = static_cast<CTimeShiftSink*>(sinkFilter);
  CRecordingSink* delivered[2] = {CRecordingSink::Create(), CRecordingSink::Create()};
  for (CRecordingSink* sink : delivered) sink->AddRef();
  add(delivered[0], L"demux video");
  add(delivered[1], L"demux audio");
  ASSERT_EQ(graph.Connect(source, L"Out", demux, L"MPEG-2 Stream"), S_OK);
  // The provider made the demultiplexer's pins when it registered; a tune maps the program on them.
  INetworkProvider* tuning = nullptr;
  ASSERT_EQ(provider->QueryInterface(IID_INetworkProvider, reinterpret_cast<void**>(&tuning)), S_OK);
  EXPECT_EQ(tuning->SelectChannel(7, 0, kModulation8Vsb), S_OK);
  EXPECT_EQ(tuning->SetStreamPids(2, 0x81, 0x100, 0x101, -1, FALSE), S_OK);
  tuning->Release();
  ASSERT_EQ(graph.Connect(demux, L"2", videoTee, L"Input"), S_OK);
  ASSERT_EQ(graph.Connect(videoTee, L"Output1", analyzer, L"Input"), S_OK);
  ASSERT_EQ(graph.Connect(videoTee, L"Output2", delivered[0], L"In"), S_OK);
  ASSERT_EQ(graph.Connect(analyzer, L"Output", sinkFilter, L"Video"), S_OK);
  ASSERT_EQ(graph.Connect(demux, L"3", audioTee, L"Input"), S_OK);
  ASSERT_EQ(graph.Connect(audioTee, L"Output1", sinkFilter, L"Audio"), S_OK);
  ASSERT_EQ(graph.Connect(audioTee, L"Output2", delivered[1], L"In"), S_OK);
  ASSERT_EQ(graph.Connect(text, L"Out", valve, L"In"), S_OK);
  ASSERT_EQ(graph.Connect(valve, L"Out", sinkFilter, L"Text"), S_OK);
  sink->SetSegmentDuration(3000000);
  ASSERT_EQ(sink->SetFileName(list.c_str(), nullptr), S_OK);
  ITextSource* channel = nullptr;
  ASSERT_EQ(text->QueryInterface(IID_ITextSource, reinterpret_cast<void**>(&channel)), S_OK);
  static_cast<CTextSource*>(static_cast<CSource*>(text))->SetRepeatInterval(100);
  NowPlayingRecord record = {};
  record.physicalChannel = 36;
  record.major = 7;
  record.minor = 2;
  const wchar_t title[] = L"Evening News \x00e9";
  for (size_t i = 0; title[i]; ++i) record.title[i] = title[i];
  for (size_t i = 0; i < 1023; ++i) record.description[i] = wchar_t(L'a' + i % 26);
  ASSERT_EQ(channel->SetChannelInfo(&record), S_OK);

  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  ASSERT_TRUE(delivered[0]->WaitForEndOfStream(20000));
  ASSERT_TRUE(delivered[1]->WaitForEndOfStream(20000));
  ASSERT_TRUE(sink->Writer()->WaitUntilWritten(10000));
  valve->Open();
  Bytes video = Join(delivered[0]->Samples()), audio = Join(delivered[1]->Samples());
  ASSERT_GT(video.size(), 30000u);
  ASSERT_GT(audio.size(), 5000u);

  SourceGraph player;
  ASSERT_EQ(player.file->Load(list.c_str(), nullptr), S_OK);
  player.ConnectAll();
  ASSERT_TRUE(SUCCEEDED(player.graph.Run()));
  ASSERT_TRUE(WaitForBytes(player, 0, video.size()));
  ASSERT_TRUE(WaitForBytes(player, 1, audio.size()));
  EXPECT_EQ(Join(player.sinks[0]->Samples()), video);
  EXPECT_EQ(Join(player.sinks[1]->Samples()), audio);
  ExpectContinuousTimes(player.sinks[0]->Samples());
  // The text source goes on once a tenth of a second while the graph runs.
  ASSERT_TRUE(WaitUntil([&] { return player.sinks[2]->SampleCount() >= 2; }));
  std::vector<SinkEvent> texts = player.sinks[2]->Samples();
  for (const SinkEvent& e : texts) {
    NowPlayingRecord back = {};
    DecodeChannelInfo(back, e.bytes.data(), e.bytes.size());
    EXPECT_STREQ(back.title, record.title);
    EXPECT_EQ(std::wstring(back.description), std::wstring(record.description)) << "whole";
    EXPECT_EQ(back.physicalChannel, 36);
  }
  RecordingList ring;
  ASSERT_TRUE(ReadList(list, &ring));
  EXPECT_GE(ring.newest, 1) << "the ring turned over";

  channel->Release();
  graph.Teardown();
  for (IUnknown* filter : held) filter->Release();
}

// The analyzer hands every sample on and tags where the first sequence header starts, also one
// whose start code began in the sample before.
TEST(VideoAnalyzer, TagsSequenceHeaders) {
  Bytes video = Fixture("demux/video.m2v");
  std::vector<size_t> headers;
  for (size_t i = 0; i + 3 < video.size(); ++i)
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0xB3) headers.push_back(i);
  ASSERT_EQ(headers.size(), 3u);
  // Cuts: every 3,000 bytes, one cut two bytes into the second header's start code.
  std::vector<size_t> cuts;
  for (size_t at = 0; at < video.size(); at += 3000) cuts.push_back(at);
  cuts.push_back(headers[1] + 2);
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(video.size());
  std::vector<feed::Unit> units;
  for (size_t k = 0; k + 1 < cuts.size(); ++k)
    units.push_back({0, Bytes(video.begin() + cuts[k], video.begin() + cuts[k + 1]), REFERENCE_TIME(k) * 400000});

  ComScope com;
  CTestGraph graph;
  ASSERT_EQ(graph.Init(), S_OK);
  auto* source = new CFeedSource();
  source->AddRef();
  HRESULT hr = E_FAIL;
  IBaseFilter* analyzer = nullptr;
  CVideoAnalyzer::CreateInstance(nullptr, &hr)
      ->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&analyzer));
  CRecordingSink* sink = CRecordingSink::Create();
  sink->AddRef();
  ASSERT_EQ(graph.Add(source, L"feed"), S_OK);
  ASSERT_EQ(graph.Add(analyzer, L"Video Analyzer"), S_OK);
  ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
  EXPECT_TRUE(FAILED(graph.Connect(analyzer, L"Output", sink, L"In"))) << "the input comes first";
  ASSERT_EQ(graph.Connect(source, L"1", analyzer, L"Input"), S_OK);
  ASSERT_EQ(graph.Connect(analyzer, L"Output", sink, L"In"), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.Run()));
  source->Feed(units);
  ASSERT_TRUE(sink->WaitForSamples(units.size()));
  std::vector<SinkEvent> samples = sink->Samples();
  for (size_t k = 0; k < samples.size(); ++k) {
    EXPECT_EQ(samples[k].bytes, units[k].bytes);
    DWORD expected = 0;
    for (size_t h : headers) {
      // A header whose last start-code byte lies in this sample.
      if (h + 3 >= cuts[k] && h + 3 < cuts[k + 1]) {
        expected = DWORD(h > cuts[k] ? h - cuts[k] : 0) + 1;
        break;
      }
    }
    EXPECT_EQ(samples[k].typeSpecificFlags, expected) << "sample " << k;
  }
  graph.Teardown();
  sink->Release();
  analyzer->Release();
  source->Release();
}

}  // namespace
