/*
 * Pulls a byte range from an upstream IAsyncReader on a worker thread and hands each sample to
 * Receive. Connect obtains the reader, allocator and length; StartThread, PauseThread and
 * StopThread then send commands that the worker answers in ThreadProc. Process polls for a waiting
 * command between samples, so a command ends the current run before it is answered.
 */
#include "demux/win/pull_pin.h"

#include <vfwmsgs.h>

namespace {

constexpr int64_t kUnits = 10000000;  // positions are bytes times this

}  // namespace

CMp2PullPin::~CMp2PullPin() { Disconnect(); }

HRESULT CMp2PullPin::Connect(IUnknown* upstream, IMemAllocator* allocator, bool synchronous) {
  CAutoLock lock(&m_Lock);
  if (m_pReader) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = upstream->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_pReader));
  if (FAILED(hr)) {
    m_pReader = nullptr;
    return hr;
  }
  ALLOCATOR_PROPERTIES props{kBlocks, kBlockSize, 0, 0};
  hr = m_pReader->RequestAllocator(allocator, &props, &m_pAlloc);
  LONGLONG total = 0, available = 0;
  if (SUCCEEDED(hr)) hr = m_pReader->Length(&total, &available);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  m_tStart = 0;
  m_tDuration = total * kUnits;
  m_tStop = total * kUnits;
  m_bSync = synchronous;
  return S_OK;
}

HRESULT CMp2PullPin::Disconnect() {
  CAutoLock lock(&m_Lock);
  // The worker uses the reader and allocator without m_Lock, so it must be gone before either is
  // released.
  StopThread();
  if (m_pReader) m_pReader->Release();
  m_pReader = nullptr;
  if (m_pAlloc) m_pAlloc->Release();
  m_pAlloc = nullptr;
  return S_OK;
}

HRESULT CMp2PullPin::StartThread() {
  CAutoLock lock(&m_Lock);
  if (!m_pReader || !m_pAlloc) return E_UNEXPECTED;
  // If the thread already exists, the command makes Process leave its loop and begin again from
  // the current m_tStart.
  if (!ThreadExists()) {
    HRESULT hr = m_pAlloc->Commit();
    if (FAILED(hr)) return hr;
    if (!Create()) return E_FAIL;
  }
  m_State = kStart;
  return HRESULT(CallWorker(kStart));
}

HRESULT CMp2PullPin::PauseThread() {
  CAutoLock lock(&m_Lock);
  if (!ThreadExists()) return E_UNEXPECTED;
  m_pReader->BeginFlush();
  m_State = kPause;
  HRESULT hr = HRESULT(CallWorker(kPause));
  m_pReader->EndFlush();
  return hr;
}

HRESULT CMp2PullPin::StopThread() {
  CAutoLock lock(&m_Lock);
  if (!ThreadExists()) return S_FALSE;
  // Flushing makes a read in progress return early, so the worker can reach the command CallWorker
  // waits on.
  if (m_pReader) m_pReader->BeginFlush();
  m_State = kExit;
  CallWorker(kExit);
  if (m_pReader) m_pReader->EndFlush();
  Close();
  if (m_pAlloc) m_pAlloc->Decommit();
  return S_OK;
}

DWORD CMp2PullPin::ThreadProc() {
  for (;;) {
    DWORD command = GetRequest();
    if (command == kExit) break;
    // Answered before the work starts; otherwise StartThread would block for the whole run.
    Reply(0);
    if (command == kStart) Process();
    FlushReader();
  }
  Reply(0);
  return 0;
}

void CMp2PullPin::FlushReader() {
  // Completed requests of the queued read path are collected and let go; the synchronous path
  // leaves none.
  m_pReader->BeginFlush();
  IMediaSample* sample = nullptr;
  DWORD_PTR user = 0;
  while (SUCCEEDED(m_pReader->WaitForNext(0, &sample, &user)) && sample) {
    sample->Release();
    sample = nullptr;
  }
  m_pReader->EndFlush();
}

void CMp2PullPin::Process() {
  int64_t start = m_tStart.load(), stop = m_tStop.load();
  if (start >= stop) {
    EndOfStream();
    return;
  }
  ALLOCATOR_PROPERTIES actual{};
  m_pAlloc->GetProperties(&actual);
  // An alignment of 0 is taken as 1.
  int64_t align = actual.cbAlign > 0 ? actual.cbAlign : 1;
  int64_t end = stop < m_tDuration.load() ? stop : m_tDuration.load();
  // Start rounds down and end rounds up to the alignment: with 512, byte 1000 as start gives 512,
  // and as end gives 1024.
  int64_t current = (start / kUnits) / align * align * kUnits;
  int64_t endBytes = (end / kUnits + ((end % kUnits) ? 1 : 0) + align - 1) / align * align;
  int64_t last = endBytes * kUnits;
  bool first = true;
  while (current < last && !CheckRequest(nullptr)) {
    IMediaSample* sample = nullptr;
    HRESULT hr = m_pAlloc->GetBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
      OnError(hr);
      return;
    }
    REFERENCE_TIME from = current;
    REFERENCE_TIME to = current + int64_t(sample->GetSize()) * kUnits;
    if (to > last) to = last;
    current = to;
    sample->SetTime(&from, &to);
    if (first) sample->SetDiscontinuity(TRUE);
    first = false;
    hr = m_pReader->SyncReadAligned(sample);
    if (FAILED(hr)) {
      sample->Release();
      OnError(hr);
      return;
    }
    // The aligned read may pass the stop position, so the sample's end time is cut back only after
    // reading.
    int64_t stopNow = m_tStop.load();
    if (to > stopNow) {
      to = stopNow;
      sample->SetTime(&from, &to);
    }
    hr = Receive(sample);
    sample->Release();
    // S_FALSE from Receive ends the run quietly, with neither OnError nor EndOfStream.
    if (hr != S_OK) {
      if (FAILED(hr)) OnError(hr);
      return;
    }
  }
  // Not reached by position when a command broke the loop early, so no end of stream is sent then.
  if (current >= last) EndOfStream();
}
