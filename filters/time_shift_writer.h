// CTimeShiftWriter: the time-shift sink's file writer. The sink's pins copy samples into a bounded
// queue; one thread takes them out, stamps them from one monotonic clock and writes program-stream
// packs into the current file of the ring and, while one runs, into the recording. The ring's
// files are cut where a video sequence header starts once a file has run its duration; the list
// names at most eight live files, is rewritten whole (by replacing the file, never in place) on
// every change and its change counter grows each time. Someone else holding the list or the file
// it is written to first (a scanner, a backup) only delays its replacement: the ring goes on, the
// new list waits until it can be put in place, and the ring's files on disk are never more than
// the list on disk and the waiting one name. A list that waits far longer than anyone holds a
// file for a while (one that can never be replaced) is reported once. The ring's files go on a
// sweeper's thread, never under the state lock. A failed write (a full disk) closes the files,
// stops the writing until the next run or file name, and is reported once as EC_DUMP_DISK_FULL.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dshow/base_filter.h"
#include "filters/ac3_framer.h"
#include "filters/file_sweeper.h"
#include "filters/program_stream_muxer.h"
#include "filters/recording_list.h"
#include "filters/stream_clock.h"
#include "filters/unit_queue.h"

class CTimeShiftWriter {
 public:
  enum Stream { kVideo = 0, kAudio = 1, kText = 2 };
  static constexpr size_t kQueueBytes = 32 << 20;  // some 13 seconds of a 19.39 Mbit/s stream
  static constexpr int kPushWaitMs = 200;          // the longest a streaming thread waits for room
  static constexpr uint64_t kMaxFileBytes = 1ull << 31;
  static constexpr REFERENCE_TIME kDefaultSegment = 300 * kUnitsPerSecond;
  // How often a waiting list is tried again by the writer's thread (it is never waited for): at
  // once while a scanner's hold is likely, sparingly after that.
  static constexpr DWORD kRetryMs = 20;
  static constexpr DWORD kQuickRetriesMs = 2000;
  static constexpr DWORD kSlowRetryMs = 250;
  // A list that has waited this long is reported (once a wait) with the sink's failure event.
  static constexpr DWORD kListWaitLimitMs = 60000;

  // `filter` receives the failure event.
  explicit CTimeShiftWriter(CBaseFilter* filter);
  // Stops, closes the files and deletes the ring and its list.
  ~CTimeShiftWriter();
  CTimeShiftWriter(const CTimeShiftWriter&) = delete;
  CTimeShiftWriter& operator=(const CTimeShiftWriter&) = delete;

  // A new ring: the old one's files go, the list is written at once with zero files (or, while
  // someone holds an old list of that name, as soon as it is let go).
  HRESULT SetListName(const wchar_t* name);
  // Opens the recording now; it is written from the next sequence header on.
  HRESULT StartRecording(const wchar_t* name);
  void StopRecording();
  std::wstring ListName();
  void SetSegmentDuration(REFERENCE_TIME duration);
  // kListWaitLimitMs unless a test shortens it.
  void SetListWaitLimit(DWORD ms);

  // A run of the graph: the thread starts, a new file of the ring begins with the first unit,
  // and the clock joins the new times on to the old.
  HRESULT Start();
  // Writes what is queued, ends the thread and closes the ring's current file.
  void Stop();

  // From the streaming threads: never waits longer than kPushWaitMs.
  void Push(Stream stream, const BYTE* data, long size, REFERENCE_TIME time, bool discontinuity, uint32_t cut);
  uint64_t Dropped() { return m_Queue.Dropped(); }
  // Waits until every unit queued so far is written; false when the time ran out.
  bool WaitUntilWritten(DWORD timeoutMs);

 private:
  struct Output {
    HANDLE file = INVALID_HANDLE_VALUE;
    ProgramStreamMuxer mux;
    int64_t firstScr = 0;
    uint64_t bytes = 0;
    bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }
  };

  static unsigned __stdcall ThreadProc(void* self);
  // Under the state lock, on the writer thread.
  void Process(const QueuedUnit& unit);
  void Write(Output& out, int stream, const uint8_t* data, size_t size, int64_t pts, int64_t scr, uint64_t ac3At);
  void Fail(DWORD error);
  void OpenSegment(int64_t scr);
  void CloseOutput(Output& out);
  HRESULT PublishList();
  HRESULT MoveList();
  HRESULT ListRefused(DWORD error);
  void ListPlaced();
  void ListFailed(HRESULT hr);
  void RetryList();
  int TryWaitingList();
  void DeleteRing();
  std::wstring SegmentName(int32_t index) const;

  CBaseFilter* m_pFilter;
  CFileSweeper m_Sweeper;  // ends after the destructor has given it the ring
  CCritSec m_StateLock;    // everything below but the queue
  UnitQueue m_Queue;
  HANDLE m_hThread = nullptr;
  StreamClock m_Clock;
  Ac3Framer m_Framer;
  Output m_Segment;
  Output m_Recording;
  bool m_bRecordingBegun = false;  // the recording's first sequence header was written
  int64_t m_RecordingShift = 0;    // taken from the ring's clock for the recording's own
  std::wstring m_ListName;
  RecordingList m_List;    // the ring as it is
  RecordingList m_OnDisk;  // the ring as the list on disk names it (empty until one of ours is)
  int32_t m_NextIndex = 0;
  int64_t m_SegmentTicks = kDefaultSegment * 27 / 10;
  bool m_bFailed = false;  // a write failed: nothing more until the next run or file name
  // m_List waits to be put in place since m_WaitingSince; m_bListWritten: it is in the "~" file
  // beside the list, which only needs moving.
  bool m_bListPending = false;
  bool m_bListWritten = false;
  bool m_bWaitReported = false;
  DWORD m_WaitingSince = 0;
  DWORD m_TriedAt = 0;
  DWORD m_ListWaitLimitMs = kListWaitLimitMs;
};
