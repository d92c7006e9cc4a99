#include "filters/mpeg2_source.h"

#include <cwchar>
#include <new>
#include <vfwmsgs.h>

#include "dshow/finish_create.h"
#include "filters/mpeg2_source_pin.h"
#include "filters/mpeg2_source_seeking.h"
#include "filters/program_stream_file.h"
#include "filters/program_stream_reader.h"

namespace {

// A list that keeps growing is read again this often (and whenever the file being read ends).
constexpr DWORD kReloadMs = 50;
// With nothing new to read, the worker waits this long before it looks again.
constexpr DWORD kIdleMs = 10;

REFERENCE_TIME ToMediaTime(int64_t ticks) { return ticks * 10 / 27; }
int64_t ToTicks(REFERENCE_TIME time) { return time * 27 / 10; }

bool SameName(const wchar_t* a, const char16_t* b) {
  size_t i = 0;
  for (; a[i] && b[i]; ++i)
    if (char16_t(a[i]) != b[i]) return false;
  return a[i] == 0 && b[i] == 0;
}

}  // namespace

CUnknown* WINAPI CMPEG2Source::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CMPEG2Source(outer, &hr), hr, phr);
}

CMPEG2Source::CMPEG2Source(LPUNKNOWN outer, HRESULT* phr)
    : CSourceFilter(L"MPEG-2 Source", outer, CLSID_TolvaneWorksMPEG2Source, phr) {
  for (int32_t& index : m_ReaderIndex) index = -1;
  m_pSeeking = new (std::nothrow) CMPEG2SourceSeeking(this, GetOwner(), &m_SeekLock, phr);
  static const wchar_t* const kNames[3] = {L"Video", L"Audio", L"Text"};
  for (int k = 0; k < 3; ++k) m_pPins[k] = new (std::nothrow) CPin(this, phr, kNames[k], CPin::Kind(k + 1));
  if (phr && (!m_pSeeking || !m_pPins[0] || !m_pPins[1] || !m_pPins[2])) *phr = E_OUTOFMEMORY;
}

CMPEG2Source::~CMPEG2Source() {
  StopWorker();
  for (CProgramStreamReader*& reader : m_Readers) delete reader;
  delete m_pSingle;
  delete m_pSeeking;
  // The base deletes the pins.
}

STDMETHODIMP CMPEG2Source::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IMPEG2Source) return GetInterface(static_cast<IMPEG2Source*>(this), ppv);
  return CSourceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// --- files and the recording list

STDMETHODIMP CMPEG2Source::Load(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  if (!name) return E_POINTER;
  size_t length = wcsnlen(name, kNameUnits);
  if (length >= kNameUnits) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  CAutoLock lock(&m_FilterLock);
  if (m_ListName[0] || m_FileName[0]) return E_UNEXPECTED;  // the mode does not change
  const wchar_t* slash = wcsrchr(name, L'\\');
  const wchar_t* forward = wcsrchr(name, L'/');
  if (forward > slash) slash = forward;
  const wchar_t* dot = wcsrchr(slash ? slash : name, L'.');
  if (dot && wcscmp(dot, L".lst") == 0) {
    wmemcpy(m_ListName, name, length + 1);
    CAutoLock data(&m_DataLock);
    LoadFileList();
    return S_OK;  // the list may not be written yet
  }
  wmemcpy(m_FileName, name, length + 1);
  CAutoLock data(&m_DataLock);
  m_pSingle = new (std::nothrow) CProgramStreamReader(m_FileName);
  if (!m_pSingle) return E_OUTOFMEMORY;
  return m_pSingle->Opened() ? S_OK : m_pSingle->OpenResult();
}

STDMETHODIMP CMPEG2Source::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE*) {
  if (!name) return E_POINTER;
  CAutoLock lock(&m_FilterLock);
  *name = nullptr;
  const wchar_t* current = m_ListName[0] ? m_ListName : m_FileName[0] ? m_FileName : nullptr;
  if (!current) return S_OK;
  size_t bytes = (wcslen(current) + 1) * sizeof(wchar_t);
  *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*name) return E_OUTOFMEMORY;
  memcpy(*name, current, bytes);
  return S_OK;
}

STDMETHODIMP CMPEG2Source::SetSinkFilter(IBaseFilter* filter) {
  CAutoLock lock(&m_FilterLock);
  CAutoLock data(&m_DataLock);
  m_pSinkFilter = filter;
  delete m_pSingle;  // the one an earlier Load opened
  m_pSingle = new (std::nothrow) CProgramStreamReader(m_FileName);
  return m_pSingle ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMPEG2Source::LoadFileList() {
  if (m_pSinkFilter || !ListMode()) return S_FALSE;
  return ReloadFileList();
}

HRESULT CMPEG2Source::ReloadFileList() {
  if (!ListMode()) return E_INVALIDARG;
  // Opened as the recordings are: a list name that opens a pipe is not read.
  HANDLE file = INVALID_HANDLE_VALUE;
  if (FAILED(FileOpen(m_ListName, &file))) return E_HANDLE;
  uint8_t bytes[kRecordingListBytes + 1];
  DWORD read = 0;
  HRESULT hr = FileRead(file, bytes, sizeof bytes, &read);
  FileClose(&file);
  if (FAILED(hr)) return hr;
  RecordingList list;
  if (!ParseRecordingList(bytes, read, &list)) return VFW_E_INVALID_FILE_FORMAT;
  if (m_bListRead && list.changeCounter == m_List.changeCounter) return S_FALSE;
  ApplyList(list);
  return S_OK;
}

// Each slot keeps the reader of the live index that falls on it; a reader whose index (or file)
// is no longer live is closed before its slot is used again. File indexes only grow: a list
// that names no files, or whose indexes go back, begins a new ring, whose files may bear the
// old ones' names; none of the old readers is kept, and reading goes on at its oldest file.
void CMPEG2Source::ApplyList(const RecordingList& list) {
  bool newRing = m_List.count > 0 && (list.count == 0 || list.oldest < m_List.oldest || list.newest < m_List.newest);
  if (newRing) m_CurrentIndex = -1;
  for (int slot = 0; slot < kRecordingListSlots; ++slot) {
    int32_t wanted = -1;
    for (int32_t index = list.oldest; list.count > 0 && index <= list.Last(); ++index)
      if (index % kRecordingListSlots == slot) wanted = index;
    CProgramStreamReader*& reader = m_Readers[slot];
    if (reader && (newRing || m_ReaderIndex[slot] != wanted || !SameName(reader->Name(), list.names[slot]))) {
      // Another file at the index being read is a file change too: read from its start.
      if (wanted >= 0 && wanted == m_CurrentIndex) m_bFileReplaced = true;
      delete reader;
      reader = nullptr;
      m_ReaderIndex[slot] = -1;
    }
    if (wanted >= 0 && !reader) {
      wchar_t name[kRecordingListNameUnits];
      for (size_t i = 0; i < kRecordingListNameUnits; ++i) name[i] = wchar_t(list.names[slot][i]);
      reader = new (std::nothrow) CProgramStreamReader(name);
      if (reader) m_ReaderIndex[slot] = wanted;
    }
  }
  m_List = list;
  m_bListRead = true;
}

CProgramStreamReader* CMPEG2Source::ReaderOf(int32_t index) const {
  if (!m_List.Holds(index)) return nullptr;
  int slot = index % kRecordingListSlots;
  return m_ReaderIndex[slot] == index ? m_Readers[slot] : nullptr;
}

// The file whose range holds the target plays from its matching block (the newest such file,
// should ranges overlap). A target in no file's range plays the file that follows it, from its
// start, or, past the end, the newest file from its matching block: a return to live that falls
// between two files must not go back to the oldest. Without any known range, the oldest plays.
// Returns where the stamps count from: the target, or where play begins when that lies elsewhere.
REFERENCE_TIME CMPEG2Source::SeekToTime(REFERENCE_TIME target) {
  if (m_List.count == 0) {
    m_CurrentIndex = -1;  // the first file listed is read from its start
    return target;
  }
  int32_t holding = -1, following = -1, newest = -1;
  for (int32_t index = m_List.oldest; index <= m_List.Last(); ++index) {
    CProgramStreamReader* reader = ReaderOf(index);
    if (!reader) continue;
    reader->ReadTimeRange();  // a growing file's range moves on
    if (reader->firstTime < 0 || reader->lastTime < 0) continue;
    REFERENCE_TIME first = ToMediaTime(reader->firstTime), last = ToMediaTime(reader->lastTime);
    if (first <= target && target < last) holding = index;
    if (following < 0 && target < first) following = index;
    newest = index;
  }
  m_CurrentIndex = holding >= 0 ? holding : following >= 0 ? following : newest >= 0 ? newest : m_List.oldest;
  CProgramStreamReader* reader = ReaderOf(m_CurrentIndex);
  if (!reader) return target;
  int64_t landed = reader->SeekToTime(ToTicks(target));
  // Stamps counted from a target the play does not begin at would hold the first picture for
  // the distance (a target in a dropped file, or between files).
  return holding < 0 && landed >= 0 ? ToMediaTime(landed) : target;
}

// A file change: the next file is read from its start, and nothing the scanner half assembled
// from the file before is joined to it.
void CMPEG2Source::EnterFile(int32_t index, bool jump) {
  m_CurrentIndex = index;
  m_bFileReplaced = false;
  if (CProgramStreamReader* reader = ReaderOf(index)) reader->Rewind();
  m_Scanner.Reset();
  for (volatile LONG& flag : m_Discontinuity) flag = 1;
  if (jump) {
    // The stamps go on from where the reader left off (before the first of several jumps in a
    // row), from the first pack clock read next.
    if (!m_bRestamp) m_JumpedFrom = m_Scanner.lastPackClock;
    m_Scanner.firstPackClock = m_Scanner.lastPackClock = -1;
    m_bRestamp = true;
  }
}

// Where a jump left off, the stamps go on: the first pack after it gets the stamp of the last
// pack read before it (or, with nothing read yet, stamps count from that first pack). A new
// segment from the new start follows, so that start plus stamp is still each sample's own time.
void CMPEG2Source::Restamp() {
  if (!m_bRestamp || m_Scanner.firstPackClock < 0) return;
  REFERENCE_TIME arrived = ToMediaTime(m_Scanner.firstPackClock);
  m_StartPosition = m_JumpedFrom >= 0 ? m_StartPosition + arrived - ToMediaTime(m_JumpedFrom) : arrived;
  m_bRestamp = false;
  m_bNewSegment = true;
}

// --- state

STDMETHODIMP CMPEG2Source::Pause() {
  CAutoLock lock(&m_FilterLock);
  bool starting = m_State == State_Stopped;
  HRESULT hr = CSourceFilter::Pause();
  if (FAILED(hr) || !starting) return hr;
  HRESULT worker = StartWorker();
  return FAILED(worker) ? worker : hr;
}

// The worker may wait for a buffer: decommitting first wakes it, so it sees the stop.
STDMETHODIMP CMPEG2Source::Stop() {
  CAutoLock lock(&m_FilterLock);
  if (ThreadExists()) {
    for (CPin* pin : m_pPins)
      if (pin && pin->Allocator()) pin->Allocator()->Decommit();
    StopWorker();
  }
  return CSourceFilter::Stop();
}

STDMETHODIMP CMPEG2Source::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_FilterLock);
  return CSourceFilter::Run(start);
}

STDMETHODIMP CMPEG2Source::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return m_State == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

// --- seeking

HRESULT CMPEG2Source::Reposition() {
  if (!ThreadExists()) return S_OK;  // the next pause starts at the new start
  for (CPin* pin : m_pPins) pin->DeliverBeginFlush();
  CallCommand(CMD_STOP);
  for (volatile LONG& flag : m_Discontinuity) flag = 1;
  for (CPin* pin : m_pPins) pin->DeliverEndFlush();
  return CallCommand(CMD_RUN);
}

HRESULT CMPEG2Source::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  CAutoLock lock(&m_FilterLock);
  CAutoLock data(&m_DataLock);
  int64_t first = -1, last = -1;
  if (ListMode()) {
    ReloadFileList();
    for (int32_t index = m_List.oldest; m_List.count > 0 && index <= m_List.Last(); ++index) {
      CProgramStreamReader* reader = ReaderOf(index);
      if (!reader) continue;
      reader->ReadTimeRange();
      if (reader->firstTime >= 0 && (first < 0 || reader->firstTime < first)) first = reader->firstTime;
      if (reader->lastTime > last) last = reader->lastTime;
    }
  } else if (m_pSingle) {
    m_pSingle->ReadTimeRange();
    first = m_pSingle->firstTime;
    last = m_pSingle->lastTime;
  }
  REFERENCE_TIME from = first >= 0 ? ToMediaTime(first) : 0;
  REFERENCE_TIME to = last >= 0 ? ToMediaTime(last) : 0;
  if (ListMode() && m_List.count == 0) to = m_pSeeking->KeptDuration();
  if (to - from > kUnitsPerSecond) to -= kUnitsPerSecond;  // the newest second may still be written
  if (earliest) *earliest = from;
  if (latest) *latest = to;
  return S_OK;
}

HRESULT CMPEG2Source::ReadDuration(LONGLONG* duration) {
  CAutoLock lock(&m_FilterLock);
  CAutoLock data(&m_DataLock);
  CProgramStreamReader* reader = ListMode() ? ReaderOf(m_List.Last()) : m_pSingle;
  *duration = 0;
  if (reader) {
    reader->ReadTimeRange();
    if (reader->lastTime >= 0) *duration = ToMediaTime(reader->lastTime);
  }
  return S_OK;
}

// --- the worker

bool CMPEG2Source::WaitForCommand(DWORD ms) {
  HANDLE request = GetRequestHandle();
  if (WaitForSingleObject(request, ms) != WAIT_OBJECT_0) return false;
  SetEvent(request);  // the command stays pending
  return true;
}

bool CMPEG2Source::ReadBlock(DWORD* read) {
  *read = 0;
  if (!ListMode()) {
    if (!m_pSingle) return true;
    *read = m_pSingle->ReadBlock(m_Block);
    m_Scanner.Put(m_Block, *read);
    return m_pSingle->IsAtEnd();
  }
  CProgramStreamReader* current = ReaderOf(m_CurrentIndex);
  DWORD now = GetTickCount();
  if (!current || current->IsAtEnd() || now - m_LastReload >= kReloadMs) {
    m_LastReload = now;
    ReloadFileList();
  }
  if (m_List.count == 0) return false;
  current = ReaderOf(m_CurrentIndex);
  if (!m_List.Holds(m_CurrentIndex)) {
    // The ring dropped the file being read (a reader held longer than the ring), nothing was
    // positioned yet, or a new ring began: on at the oldest.
    EnterFile(m_List.oldest, true);
  } else if (m_bFileReplaced) {
    // The list now names another file at the index being read.
    EnterFile(m_CurrentIndex, true);
  } else if ((!current || current->IsAtEnd()) && m_CurrentIndex < m_List.Last()) {
    // A finished file moves on to the next; a file that could not be read is passed over like a
    // dropped one. The newest is read again as it grows.
    EnterFile(m_CurrentIndex + 1, !current || !current->Opened());
  }
  if (CProgramStreamReader* reader = ReaderOf(m_CurrentIndex)) {
    *read = reader->ReadBlock(m_Block);
    m_Scanner.Put(m_Block, *read);
    Restamp();
  }
  return false;
}

void CMPEG2Source::Drain(int stream) {
  ProgramStreamScanner::Ring& ring = stream == 0 ? m_Scanner.video : stream == 1 ? m_Scanner.ac3 : m_Scanner.text;
  CPin* pin = m_pPins[stream];
  if (ring.TakeDiscontinuity()) m_Discontinuity[stream] = 1;
  if (!pin->IsConnected()) {
    ring.Clear();
    return;
  }
  // After a drain the ring starts at a packet's first byte: its time goes on the first sample.
  while (ring.Count() > 0) {
    int64_t time = ring.Time();
    IMediaSample* sample = nullptr;
    if (FAILED(pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return;  // stopping
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long size = sample->GetSize() < CPin::kBufferBytes ? sample->GetSize() : CPin::kBufferBytes;
    sample->SetActualDataLength(long(ring.Take(data, size_t(size))));
    sample->SetDiscontinuity(InterlockedExchange(&m_Discontinuity[stream], 0) != 0);
    sample->SetPreroll(FALSE);
    sample->SetMediaTime(nullptr, nullptr);
    sample->SetMediaType(nullptr);
    bool timed = time >= 0;
    if (timed) {
      REFERENCE_TIME start = ToMediaTime(time) - m_StartPosition, stop = start + 1;
      sample->SetTime(&start, &stop);
    } else {
      sample->SetTime(nullptr, nullptr);
    }
    sample->SetSyncPoint(pin->PinKind() == CPin::kVideo ? timed : TRUE);
    pin->Deliver(sample);
    sample->Release();
  }
}

HRESULT CMPEG2Source::DoBufferProcessingLoop() {
  REFERENCE_TIME start = 0, stop = 0;
  double rate = 1.0;
  m_pSeeking->GetPositions(&start, &stop);
  m_pSeeking->GetRate(&rate);
  {
    CAutoLock data(&m_DataLock);
    if (ListMode()) ReloadFileList();
    m_Scanner.Reset();
    m_Scanner.firstPackClock = m_Scanner.lastPackClock = -1;
    m_bRestamp = m_bNewSegment = m_bFileReplaced = false;
    if (ListMode())
      start = SeekToTime(start);
    else if (m_pSingle)
      m_pSingle->SeekToTime(ToTicks(start));
    m_StartPosition = start;
  }
  for (int k = 0; k < 3; ++k) {
    m_Discontinuity[k] = 1;
    m_pPins[k]->DeliverNewSegment(start, stop, rate);
  }
  for (;;) {
    Command command;
    while (!PeekCommand(&command)) {
      DWORD read = 0;
      bool end;
      {
        CAutoLock data(&m_DataLock);
        end = ReadBlock(&read);
      }
      if (m_bNewSegment) {
        m_bNewSegment = false;
        for (CPin* pin : m_pPins) pin->DeliverNewSegment(m_StartPosition, stop, rate);
      }
      for (int k = 0; k < 3; ++k) Drain(k);
      if (end) {
        for (CPin* pin : m_pPins) pin->DeliverEndOfStream();
        return S_OK;  // the worker waits for its next command
      }
      if (read == 0) WaitForCommand(kIdleMs);
    }
    if (command == CMD_STOP) return S_FALSE;  // the thread answers it
    Reply(command == CMD_PAUSE || command == CMD_RUN ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
  }
}
