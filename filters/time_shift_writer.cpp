#include "filters/time_shift_writer.h"

#include <process.h>

#include <cwchar>

#include "filters/sink_events.h"
#include "filters/sink_write.h"

namespace {

constexpr size_t kNoCut = SIZE_MAX;

HRESULT FromWin32(DWORD error) { return error ? HRESULT_FROM_WIN32(error) : E_FAIL; }

std::wstring Wide(const char16_t* name) { return std::wstring(name, name + std::char_traits<char16_t>::length(name)); }

// False only when no file of that name is there: one whose deletion is pending still is.
bool IsThere(const std::wstring& name) {
  return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool EndsWith(const std::wstring& name, const wchar_t* tail) {
  size_t n = wcslen(tail);
  return name.size() >= n && _wcsicmp(name.c_str() + name.size() - n, tail) == 0;
}

}  // namespace

CTimeShiftWriter::CTimeShiftWriter(CBaseFilter* filter) : m_pFilter(filter), m_Queue(kQueueBytes) {}

// The sweeper, ending with the writer, deletes what is left of the ring once this returns.
CTimeShiftWriter::~CTimeShiftWriter() {
  Stop();
  CAutoLock lock(&m_StateLock);
  CloseOutput(m_Recording);
  CloseOutput(m_Segment);
  DeleteRing();
}

std::wstring CTimeShiftWriter::SegmentName(int32_t index) const {
  std::wstring base = m_ListName.substr(0, m_ListName.size() - 4);  // without ".lst"
  wchar_t number[16];
  swprintf(number, 16, L"-%08d.mpg", int(index));
  return base + number;
}

HRESULT CTimeShiftWriter::SetListName(const wchar_t* name) {
  std::wstring list(name);
  // The files' names, 9 units longer, must fit the list's entries.
  if (list.size() + 9 >= kRecordingListNameUnits) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  if (!EndsWith(list, L".lst")) return E_INVALIDARG;
  CAutoLock lock(&m_StateLock);
  CloseOutput(m_Segment);
  DeleteRing();
  m_ListName = list;
  // An old list of this name that someone still holds is replaced, not deleted, once let go; the
  // new one is written beside it under the old one's temporary name.
  m_Sweeper.Reclaim(list);
  m_Sweeper.Reclaim(list + L"~");
  m_List = RecordingList();
  m_List.changeCounter = 1;
  m_NextIndex = 0;
  m_bFailed = false;
  HRESULT hr = PublishList();
  if (FAILED(hr)) {
    m_ListName.clear();
    m_bListPending = false;
  }
  // A list that waits is tried again by the writer's thread, which may be waiting for data.
  if (m_bListPending) m_Queue.Wake();
  return FAILED(hr) ? hr : S_OK;
}

std::wstring CTimeShiftWriter::ListName() {
  CAutoLock lock(&m_StateLock);
  return m_ListName;
}

HRESULT CTimeShiftWriter::StartRecording(const wchar_t* name) {
  HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FromWin32(GetLastError());
  CAutoLock lock(&m_StateLock);
  CloseOutput(m_Recording);
  m_Recording.file = file;
  m_Recording.mux.StartFile();
  m_Recording.bytes = 0;
  m_bRecordingBegun = false;
  // A new file name clears an earlier failure: the recording (and the ring) are written again.
  m_bFailed = false;
  return S_OK;
}

void CTimeShiftWriter::StopRecording() {
  CAutoLock lock(&m_StateLock);
  CloseOutput(m_Recording);
}

void CTimeShiftWriter::SetSegmentDuration(REFERENCE_TIME duration) {
  CAutoLock lock(&m_StateLock);
  m_SegmentTicks = duration * 27 / 10;
}

void CTimeShiftWriter::SetListWaitLimit(DWORD ms) {
  CAutoLock lock(&m_StateLock);
  m_ListWaitLimitMs = ms;
}

HRESULT CTimeShiftWriter::Start() {
  if (m_hThread) return S_FALSE;
  {
    CAutoLock lock(&m_StateLock);
    m_bFailed = false;
    m_Clock.Restart();
  }
  m_Queue.Open();
  m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr));
  return m_hThread ? S_OK : E_FAIL;
}

void CTimeShiftWriter::Stop() {
  if (!m_hThread) return;
  m_Queue.Close();
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  CAutoLock lock(&m_StateLock);
  CloseOutput(m_Segment);
  // The last try: a list let go of since the thread's last one names the run's last files.
  RetryList();
}

void CTimeShiftWriter::Push(Stream stream, const BYTE* data, long size, REFERENCE_TIME time, bool discontinuity,
                            uint32_t cut) {
  if (size <= 0) return;
  m_Queue.Push(stream, data, size_t(size), time, discontinuity, cut, kPushWaitMs);
}

bool CTimeShiftWriter::WaitUntilWritten(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (m_Queue.Outstanding() != 0) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(2);
  }
  return true;
}

unsigned __stdcall CTimeShiftWriter::ThreadProc(void* self) {
  auto* writer = static_cast<CTimeShiftWriter*>(self);
  QueuedUnit unit;
  for (;;) {
    int waitMs = -1;
    {
      // A waiting list is tried again whether units come or not.
      CAutoLock lock(&writer->m_StateLock);
      waitMs = writer->TryWaitingList();
    }
    const UnitQueue::Popped popped = writer->m_Queue.Pop(unit, waitMs);
    if (popped == UnitQueue::Popped::Closed) break;
    if (popped == UnitQueue::Popped::TimedOut) continue;
    {
      CAutoLock lock(&writer->m_StateLock);
      writer->Process(unit);
    }
    writer->m_Queue.Recycle(unit);
  }
  return 0;
}

void CTimeShiftWriter::Process(const QueuedUnit& unit) {
  const uint8_t* data = unit.data.data();
  size_t size = unit.data.size();
  int64_t pts = m_Clock.Map(unit.time);
  int64_t scr = m_Clock.Scr();
  uint64_t ac3At = 0;
  if (unit.stream == kAudio) {
    ac3At = m_Framer.BytesFed();
    m_Framer.Feed(data, size);
  }
  if (m_bFailed) return;
  size_t cut = unit.stream == kVideo && unit.cut && unit.cut - 1 <= size ? unit.cut - 1 : kNoCut;

  if (!m_ListName.empty()) {
    bool due = m_Segment.IsOpen() &&
               ((cut != kNoCut && scr - m_Segment.firstScr >= m_SegmentTicks) || m_Segment.bytes >= kMaxFileBytes);
    size_t at = !due ? 0 : cut != kNoCut ? cut : 0;  // an endless file is cut anywhere
    if (due && at > 0) Write(m_Segment, unit.stream, data, at, pts, scr, ac3At);
    if (due) CloseOutput(m_Segment);
    if (!m_Segment.IsOpen() && !m_bFailed) OpenSegment(scr);
    if (m_Segment.IsOpen()) Write(m_Segment, unit.stream, data + at, size - at, at ? -1 : pts, scr, ac3At + at);
  }

  if (m_Recording.IsOpen()) {
    size_t from = 0;  // the recording begins with a sequence header (only video units are cut)
    int64_t unitPts = pts;
    if (!m_bRecordingBegun && cut != kNoCut) {
      m_bRecordingBegun = true;
      // The recording's clock starts where a new ring's does, whenever it begins: a player
      // that opens it from its start does not wait for the time the ring had run.
      m_RecordingShift = scr - (StreamClock::kStart - StreamClock::kScrLead);
      from = cut;
      if (cut) unitPts = -1;
    }
    if (m_bRecordingBegun) {
      const int64_t shifted = unitPts < m_RecordingShift ? -1 : unitPts - m_RecordingShift;
      Write(m_Recording, unit.stream, data + from, size - from, shifted, scr - m_RecordingShift, ac3At);
    }
  }
  if (unit.stream == kAudio) m_Framer.Forget(ac3At + size);
}

void CTimeShiftWriter::Write(Output& out, int stream, const uint8_t* data, size_t size, int64_t pts, int64_t scr,
                             uint64_t ac3At) {
  if (!out.IsOpen() || size == 0) return;
  if (stream == kVideo)
    out.mux.Video(data, size, pts, scr);
  else if (stream == kAudio)
    out.mux.Ac3(data, size, pts, scr, m_Framer, ac3At);
  else
    out.mux.Text(data, size, pts, scr);
  DWORD written = 0;
  BOOL ok = g_SinkWriteFile(out.file, out.mux.out.data(), DWORD(out.mux.out.size()), &written, nullptr);
  DWORD error = ok ? ERROR_DISK_FULL : GetLastError();  // a short write: no room for the rest
  bool complete = ok && written == out.mux.out.size();
  out.bytes += written;
  out.mux.out.clear();
  if (!complete) Fail(error);
}

// Nothing is written after a failure until the next run or file name: the files are closed
// with what they hold, and the UI hears of it once.
void CTimeShiftWriter::Fail(DWORD error) {
  CloseOutput(m_Segment);
  CloseOutput(m_Recording);
  if (m_bFailed) return;
  m_bFailed = true;
  m_pFilter->NotifyEvent(EC_DUMP_DISK_FULL, FromWin32(error), 0);
}

void CTimeShiftWriter::CloseOutput(Output& out) {
  if (!out.IsOpen()) return;
  CloseHandle(out.file);
  out.file = INVALID_HANDLE_VALUE;
}

// The previous file is complete before the list names the next one, so a reader at its end
// knows it will not grow again.
void CTimeShiftWriter::OpenSegment(int64_t scr) {
  int32_t index = m_NextIndex;
  std::wstring name = SegmentName(index);
  // Ours again, should an old ring of this name have left it behind.
  m_Sweeper.Reclaim(name);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    m_Sweeper.Delete(name);  // an old ring's file that is in the way still goes
    Fail(error);
    return;
  }
  ++m_NextIndex;
  if (m_List.count == kRecordingListSlots) {
    // A reader of the list on disk may be on its way to the file: it goes once a list that does
    // not name it is in place. A file that list never named goes at once, however long a new
    // list waits.
    const int32_t dropped = m_List.oldest++;
    if (!m_OnDisk.Holds(dropped)) m_Sweeper.Delete(Wide(m_List.NameOf(dropped)));
  } else {
    if (m_List.count == 0) m_List.oldest = index;
    ++m_List.count;
  }
  m_List.newest = index;
  char16_t* entry = m_List.names[index % kRecordingListSlots];
  size_t n = 0;
  for (; n + 1 < kRecordingListNameUnits && n < name.size(); ++n) entry[n] = char16_t(name[n]);
  for (; n < kRecordingListNameUnits; ++n) entry[n] = 0;
  ++m_List.changeCounter;
  m_Segment.file = file;
  m_Segment.mux.StartFile();
  m_Segment.firstScr = scr;
  m_Segment.bytes = 0;
  HRESULT hr = PublishList();
  if (FAILED(hr)) ListFailed(hr);
}

// Written to a file beside the list and moved over it: a reader opens either the old list or the
// new one, never half of each. S_FALSE: someone else holds the list or that file, and the new list
// waits for the next try.
HRESULT CTimeShiftWriter::PublishList() {
  uint8_t bytes[kRecordingListBytes];
  SerializeRecordingList(m_List, bytes);
  const std::wstring temporary = m_ListName + L"~";
  m_bListWritten = false;
  HANDLE file =
      g_SinkCreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Only a file that is there can be held: a folder whose rights refuse a new one is a failure.
    const DWORD error = GetLastError();
    return IsHeldError(error) && IsThere(temporary) ? ListRefused(error) : FromWin32(error);
  }
  DWORD written = 0;
  const BOOL ok = g_SinkWriteFile(file, bytes, sizeof bytes, &written, nullptr);
  const DWORD error = !ok ? GetLastError() : written != sizeof bytes ? ERROR_DISK_FULL : ERROR_SUCCESS;
  CloseHandle(file);
  if (error != ERROR_SUCCESS) {
    g_SinkDeleteFile(temporary.c_str());
    return FromWin32(error);
  }
  m_bListWritten = true;
  return MoveList();
}

// The list is never written in place, where a reader could take a torn record, and never waited
// for: while the move is refused the ring goes on.
HRESULT CTimeShiftWriter::MoveList() {
  const std::wstring temporary = m_ListName + L"~";
  if (g_SinkMoveFile(temporary.c_str(), m_ListName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ListPlaced();
    return S_OK;
  }
  const DWORD error = GetLastError();
  if (IsHeldError(error)) return ListRefused(error);
  m_bListWritten = false;
  g_SinkDeleteFile(temporary.c_str());
  return FromWin32(error ? error : ERROR_WRITE_FAULT);
}

// The list waits. A wait far longer than a scanner or a backup holds a file is no hold: the list
// can never be replaced (read-only, or a folder whose rights refuse it), and the viewer hears of
// it once, while the ring goes on.
HRESULT CTimeShiftWriter::ListRefused(DWORD error) {
  const DWORD now = GetTickCount();
  if (!m_bListPending) {
    m_bListPending = true;
    m_WaitingSince = now;
    m_bWaitReported = false;
  }
  m_TriedAt = now;
  if (!m_bWaitReported && now - m_WaitingSince >= m_ListWaitLimitMs) {
    m_bWaitReported = true;
    m_pFilter->NotifyEvent(EC_DUMP_DISK_FULL, FromWin32(error), 0);
  }
  return S_FALSE;
}

// The new list is in place: the files that only the one it replaced named go.
void CTimeShiftWriter::ListPlaced() {
  for (int32_t index = m_OnDisk.oldest; m_OnDisk.count > 0 && index <= m_OnDisk.Last(); ++index)
    if (!m_List.Holds(index)) m_Sweeper.Delete(Wide(m_OnDisk.NameOf(index)));
  m_OnDisk = m_List;
  m_bListPending = false;
  m_bListWritten = false;
}

// A waiting list is put in place as soon as nobody holds the files it needs. Should the list that
// waits in the temporary file be gone (someone cleaned the folder), it is written again.
void CTimeShiftWriter::RetryList() {
  if (!m_bListPending) return;
  HRESULT hr = m_bListWritten ? MoveList() : E_PENDING;
  if (FAILED(hr)) hr = PublishList();
  if (FAILED(hr)) ListFailed(hr);
}

// The list could not be written (a full disk): no list waits any more, and the ring stops as on
// any failed write.
void CTimeShiftWriter::ListFailed(HRESULT hr) {
  m_bListPending = false;
  Fail(HRESULT_CODE(hr));
}

// A waiting list's next try once its time has come; the milliseconds until the one after, -1 when
// no list waits.
int CTimeShiftWriter::TryWaitingList() {
  if (!m_bListPending) return -1;
  const DWORD interval = GetTickCount() - m_WaitingSince < kQuickRetriesMs ? kRetryMs : kSlowRetryMs;
  if (GetTickCount() - m_TriedAt >= interval) RetryList();
  if (!m_bListPending) return -1;
  const DWORD since = GetTickCount() - m_TriedAt;
  return since >= interval ? 0 : int(interval - since);
}

// The ring's files, its list and the list's temporary file go on the sweeper's thread.
void CTimeShiftWriter::DeleteRing() {
  if (m_ListName.empty()) return;
  for (const RecordingList* list : {&m_List, &m_OnDisk})
    for (int32_t index = list->oldest; list->count > 0 && index <= list->Last(); ++index)
      m_Sweeper.Delete(Wide(list->NameOf(index)));
  m_Sweeper.Delete(m_ListName);
  m_Sweeper.Delete(m_ListName + L"~");
  m_ListName.clear();
  m_List = RecordingList();
  m_OnDisk = RecordingList();
  m_bListPending = false;
  m_bListWritten = false;
}
