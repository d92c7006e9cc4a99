// The own time-shift sink while its recording list waits to be replaced: another program holding
// the list or the file it is written to first, a list that can never be replaced, the files the
// ring drops meanwhile, the sink's callers while a backlog of files goes, and the end of a run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "filters/recording_list.h"
#include "filters/sink_events.h"
#include "filters/sink_write.h"
#include "filters/time_shift_writer.h"
#include "tests/doubles/files_in.h"
#include "tests/doubles/wait_until.h"
#include "tests/filters/time_shift_tuner_side.h"

namespace {

using namespace timeshift;

bool IsSegment(const std::wstring& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, L".mpg") == 0; }

// The list waiting beside the list on disk, while one does; a torn read (the writer rewriting it)
// is read again.
bool ReadWaitingList(const std::wstring& list, RecordingList* waiting) {
  return WaitUntil([&] { return ReadList(list + L"~", waiting); }, 200);
}

// The ring's files in the folder that neither the list on disk nor the waiting one names.
std::vector<std::wstring> OutsideBothLists(const std::wstring& dir, const std::wstring& list) {
  RecordingList lists[2];
  if (!ReadList(list, &lists[0])) lists[0] = RecordingList();
  if (!ReadWaitingList(list, &lists[1])) lists[1] = RecordingList();
  std::vector<std::wstring> outside;
  for (const std::wstring& name : FilesIn(dir)) {
    bool named = !IsSegment(name);
    for (const RecordingList& ring : lists)
      for (int32_t index = ring.oldest; ring.count > 0 && index <= ring.newest; ++index)
        named = named || NameOf(ring, index) == dir + name;
    if (!named) outside.push_back(name);
  }
  return outside;
}

size_t SegmentsIn(const std::wstring& dir) {
  std::vector<std::wstring> names = FilesIn(dir);
  return size_t(std::count_if(names.begin(), names.end(), IsSegment));
}

// A full ring (eight files, the first dropped) of 0.3 s files, its list on disk.
void FillRing(TunerSide& tuner, int* pass, const std::wstring& list) {
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 8, *pass * kPass)));
  *pass += 8;
  RecordingList ring;
  ASSERT_TRUE(ReadList(list, &ring));
  ASSERT_EQ(ring.count, 8);
  ASSERT_GT(ring.oldest, 0);
}

// Once the holds end the list catches up: it names the newest file, every file it names holds
// data, and nothing else of the ring is left.
void ExpectCaughtUp(TunerSide& tuner, int* pass, const std::wstring& dir, const std::wstring& list) {
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, (*pass)++ * kPass)));
  RecordingList ring;
  ASSERT_TRUE(WaitUntil([&] { return GetFileAttributesW((list + L"~").c_str()) == INVALID_FILE_ATTRIBUTES; }))
      << "the list is still waiting";
  ASSERT_TRUE(ReadList(list, &ring));
  int32_t newest = -1;
  for (const std::wstring& name : FilesIn(dir))
    if (IsSegment(name)) newest = std::max(newest, int32_t(std::stoi(name.substr(name.size() - 12, 8))));
  EXPECT_EQ(ring.newest, newest) << "the list names the newest file";
  for (int32_t index = ring.oldest; ring.count > 0 && index <= ring.newest; ++index)
    EXPECT_GT(ReadAll(NameOf(ring, index)).size(), 0u) << index;
  WaitUntil([&] { return Unnamed(dir, list).empty(); });
  EXPECT_EQ(Unnamed(dir, list), std::vector<std::wstring>{});
}

struct RestoreSeams {
  ~RestoreSeams() {
    g_SinkCreateFile = CreateFileW;
    g_SinkMoveFile = MoveFileExW;
    g_SinkDeleteFile = DeleteFileW;
  }
};

// However long another program holds the list, the ring's files on disk are only those that the
// list on disk or the waiting one names: a file the ring drops that the list on disk never named
// goes at once. Half a minute of short files, checked every few seconds once the writer has
// caught up.
TEST(TimeShiftListWait, AHeldListKeepsTheRingsFilesWithinBothLists) {
  const std::wstring dir = EmptyTempDir(L"timeshift-wait-disk"), list = dir + L"buffer.lst";
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  tuner.sink->Writer()->SetListWaitLimit(600000);  // no report during this hold
  int pass = 0;
  FillRing(tuner, &pass, list);
  HANDLE held = HoldWithoutSharingDeletion(list);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  size_t most = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(testing::Message() << "after " << (round + 1) * 5 << " s");
    FeedFor(tuner, &pass, 5000, [&] { most = std::max(most, SegmentsIn(dir)); });
    WaitUntil([&] { return OutsideBothLists(dir, list).empty(); });
    ASSERT_EQ(OutsideBothLists(dir, list), std::vector<std::wstring>{});
  }
  EXPECT_LE(most, 2u * kRecordingListSlots + 2) << "files on disk at the most";
  RecordingList waiting;
  ASSERT_TRUE(ReadWaitingList(list, &waiting));
  EXPECT_GT(waiting.oldest, 2 * kRecordingListSlots) << "the ring went on";
  CloseHandle(held);
  ExpectCaughtUp(tuner, &pass, dir, list);
  EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 100)) << "a held list is no failure";
}

// Another program holding the file the new list is written to first (as a scanner does: reading,
// sharing reading and writing) is a hold like one on the list: the ring goes on, the list is put
// in place once both are let go, and a new ring starts over such a file.
TEST(TimeShiftListWait, AHeldTemporaryFileNeverStopsTheRing) {
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  auto holdAsAScanner = [](const std::wstring& name) {
    return CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  {
    SCOPED_TRACE("held while the list waits");
    const std::wstring dir = EmptyTempDir(L"timeshift-wait-temporary"), list = dir + L"buffer.lst";
    TunerSide tuner;
    tuner.Connect(list, 3000000);
    ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
    int pass = 0;
    ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, pass++ * kPass)));
    RecordingList before;
    ASSERT_TRUE(ReadList(list, &before));
    HANDLE heldList = HoldWithoutSharingDeletion(list);
    ASSERT_NE(heldList, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, pass++ * kPass)));
    HANDLE heldTemporary = holdAsAScanner(list + L"~");
    ASSERT_NE(heldTemporary, INVALID_HANDLE_VALUE) << "the new list waits beside the held one";
    const size_t files = SegmentsIn(dir);
    FeedWhileHeld(tuner, &pass, [] {});
    EXPECT_GE(SegmentsIn(dir), files + 4) << "the ring went on";
    // The list let go of first: the file beside it holds an old list, which must not take its place.
    CloseHandle(heldList);
    Sleep(300);
    RecordingList onDisk;
    ASSERT_TRUE(ReadList(list, &onDisk));
    EXPECT_EQ(onDisk.changeCounter, before.changeCounter);
    CloseHandle(heldTemporary);
    ExpectCaughtUp(tuner, &pass, dir, list);
    EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 100)) << "a held file is no failure";
  }
  {
    SCOPED_TRACE("held when a new ring starts");
    const std::wstring dir = EmptyTempDir(L"timeshift-wait-temporary-new"), list = dir + L"buffer.lst";
    WriteAll(list + L"~", Bytes(100, 0xEE));
    HANDLE heldTemporary = holdAsAScanner(list + L"~");
    ASSERT_NE(heldTemporary, INVALID_HANDLE_VALUE);
    TunerSide tuner;
    tuner.Connect(list, 3000000);  // S_OK: the list waits
    LPOLESTR current = nullptr;
    ASSERT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::wstring(current), list);
    CoTaskMemFree(current);
    ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
    int pass = 0;
    FeedWhileHeld(tuner, &pass, [] {});
    EXPECT_GE(SegmentsIn(dir), 4u) << "the ring went on";
    CloseHandle(heldTemporary);
    ExpectCaughtUp(tuner, &pass, dir, list);
    EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 100)) << "a held file is no failure";
  }
}

// A folder whose rights refuse a new file answers access denied, as a holder does; but only a file
// that is there can be held. A ring there fails at once, with the error, and nothing of it waits.
TEST(TimeShiftListWait, AFolderThatRefusesNewFilesFailsTheRingAtOnce) {
  struct Disk {
    static HANDLE WINAPI Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model) {
      if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      return CreateFileW(name, access, share, security, disposition, flags, model);
    }
  };
  RestoreSeams restore;
  const std::wstring dir = EmptyTempDir(L"timeshift-wait-refused"), list = dir + L"buffer.lst";
  TunerSide tuner;
  g_SinkCreateFile = Disk::Create;
  EXPECT_EQ(tuner.file->SetFileName(list.c_str(), nullptr), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  LPOLESTR current = nullptr;
  ASSERT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
  EXPECT_EQ(current, nullptr) << "no ring";
  CoTaskMemFree(current);
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{});
}

// When a long hold ends, the files only the old list named go without holding up the sink's
// callers. Each deletion here takes 40 ms, as one of a file of gigabytes can.
TEST(TimeShiftListWait, ItsCallersAreAnsweredAtOnceWhileTheBacklogGoes) {
  struct Disk {
    static BOOL WINAPI Delete(LPCWSTR name) {
      Sleep(40);
      return DeleteFileW(name);
    }
  };
  RestoreSeams restore;
  const std::wstring dir = EmptyTempDir(L"timeshift-wait-backlog"), list = dir + L"buffer.lst";
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  int pass = 0;
  FillRing(tuner, &pass, list);
  g_SinkDeleteFile = Disk::Delete;
  HANDLE held = HoldWithoutSharingDeletion(list);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FeedWhileHeld(tuner, &pass, [] {});
  RecordingList onDisk, waiting;
  ASSERT_TRUE(ReadList(list, &onDisk));
  ASSERT_TRUE(ReadWaitingList(list, &waiting));
  ASSERT_GT(waiting.oldest, onDisk.newest) << "a backlog of a whole ring";
  CloseHandle(held);
  DWORD slowest = 0;
  const DWORD released = GetTickCount();
  while (GetTickCount() - released < 1500) {
    const DWORD start = GetTickCount();
    LPOLESTR current = nullptr;
    EXPECT_EQ(tuner.file->GetCurFile(&current, nullptr), S_OK);
    CoTaskMemFree(current);
    slowest = std::max(slowest, GetTickCount() - start);
    Sleep(5);
  }
  EXPECT_LT(slowest, 100u) << "GetCurFile after the hold";
  ExpectCaughtUp(tuner, &pass, dir, list);
}

// A list that can never be replaced (read-only, or a folder whose rights refuse it: access
// denied, as from a holder) is reported once, after the limit, with the sink's failure event; the
// ring goes on meanwhile, tried again sparingly after the first seconds, and the list catches up
// once it can be moved. The limit is 1.5 s here.
TEST(TimeShiftListWait, AListThatCanNeverBeReplacedIsReportedOnceAfterTheLimit) {
  static std::atomic<long> calls{0};
  static std::atomic<DWORD> firstCall{0};
  struct Disk {
    static BOOL WINAPI Refuse(LPCWSTR, LPCWSTR, DWORD) {
      if (calls++ == 0) firstCall = GetTickCount();
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  };
  RestoreSeams restore;
  const DWORD kLimitMs = 1500;
  const std::wstring dir = EmptyTempDir(L"timeshift-wait-never"), list = dir + L"buffer.lst";
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  tuner.sink->Writer()->SetListWaitLimit(kLimitMs);
  int pass = 0;
  FillRing(tuner, &pass, list);
  calls = 0;
  g_SinkMoveFile = Disk::Refuse;
  DWORD reportedAt = 0;
  LONG_PTR param = 0;
  RecordingList atReport;
  FeedFor(tuner, &pass, 4000, [&] {
    if (reportedAt || !tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 1, &param)) return;
    reportedAt = GetTickCount();
    EXPECT_TRUE(ReadWaitingList(list, &atReport));
  });
  ASSERT_NE(reportedAt, 0u) << "reported";
  EXPECT_GE(reportedAt - firstCall, kLimitMs - 20) << "not before the limit";
  EXPECT_EQ(HRESULT(param), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  RecordingList waiting;
  ASSERT_TRUE(ReadWaitingList(list, &waiting));
  EXPECT_GT(waiting.newest, atReport.newest) << "the ring went on after the report";
  WaitUntil([&] { return OutsideBothLists(dir, list).empty(); });
  EXPECT_EQ(OutsideBothLists(dir, list), std::vector<std::wstring>{});
  // With no new files, a second of tries: sparing, no longer every 20 ms.
  const long before = calls;
  Sleep(1000);
  EXPECT_LT(calls - before, 15) << "tries in a second";
  EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 300)) << "reported once";
  g_SinkMoveFile = MoveFileExW;
  ExpectCaughtUp(tuner, &pass, dir, list);
  EXPECT_FALSE(tuner.graph.WaitForEvent(EC_DUMP_DISK_FULL, 100)) << "reported once";
}

// A new ring under the name of an old list that another program holds: once it is let go, the new
// ring's list takes its place and stays there, though no data comes to write a newer one.
TEST(TimeShiftListWait, ANewRingsListStaysOnceTheOldListOfItsNameIsLetGo) {
  const std::wstring dir = EmptyTempDir(L"timeshift-wait-same-name"), list = dir + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 3, 0)));
  HANDLE held = HoldWithoutSharingDeletion(list);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_EQ(tuner.file->SetFileName(list.c_str(), nullptr), S_OK);
  Sleep(1500);  // the old ring's files go meanwhile; the old list cannot
  CloseHandle(held);
  RecordingList ring;
  ASSERT_TRUE(WaitUntil([&] { return ReadList(list, &ring) && ring.changeCounter == 1; }, 2000))
      << "the new ring's list, with zero files";
  int missing = 0, reads = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 2500) {
    missing += !ReadList(list, &ring);
    ++reads;
    Sleep(10);
  }
  EXPECT_EQ(missing, 0) << "of " << reads << " reads";
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{L"buffer.lst"}) << "nothing of the old ring left";
}

// The end of a run puts a waiting list in place when nobody holds it any more, though the
// writer's thread could not: the list names the run's last files.
TEST(TimeShiftListWait, TheEndOfARunPutsTheWaitingListInPlace) {
  static DWORD endingThread = 0;
  struct Disk {
    // Refused on every thread but the one that ends the run.
    static BOOL WINAPI Move(LPCWSTR from, LPCWSTR to, DWORD flags) {
      if (GetCurrentThreadId() == endingThread) return MoveFileExW(from, to, flags);
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  };
  RestoreSeams restore;
  const std::wstring dir = EmptyTempDir(L"timeshift-wait-stop"), list = dir + L"buffer.lst";
  Bytes video = Fixture("demux/video.m2v"), ac3 = Fixture("demux/audio.ac3");
  TunerSide tuner;
  tuner.Connect(list, 3000000);
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Run()));
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 1, 0)));
  RecordingList before;
  ASSERT_TRUE(ReadList(list, &before));
  endingThread = GetCurrentThreadId();
  g_SinkMoveFile = Disk::Move;
  ASSERT_TRUE(tuner.Feed(feed::Interleave(video, ac3, {}, 2, kPass)));
  RecordingList waiting;
  ASSERT_TRUE(ReadWaitingList(list, &waiting));
  ASSERT_GT(waiting.newest, before.newest);
  ASSERT_TRUE(SUCCEEDED(tuner.graph.Stop()));
  RecordingList after;
  ASSERT_TRUE(ReadList(list, &after));
  EXPECT_EQ(after.newest, waiting.newest);
  EXPECT_EQ(after.changeCounter, waiting.changeCounter);
  EXPECT_EQ(GetFileAttributesW((list + L"~").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
