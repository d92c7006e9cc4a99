/*
 * Passes samples to a downstream pin, either on the caller's thread or through a list emptied by a
 * worker thread. Samples, end of stream and new segments share that list, so they arrive in the
 * order they were given. The object's own lock guards the list and flags but is not held during
 * downstream calls. The first result other than S_OK is kept in m_hr, and later samples are
 * released undelivered until Reset or EndFlush clears it. A flush goes through BeginFlush and then
 * EndFlush.
 */
#include "dshow/output_queue.h"

#include <objbase.h>
#include <process.h>

#include <algorithm>
#include <cstddef>

// Needs at least one slot, since twice zero is still zero and the modulo would divide by it.
void COutputQueue::EntryRing::PushBack(const Entry& e) {
  if (m_Count == m_Slots.size()) {
    // Full: unroll into twice the room, oldest first.
    std::vector<Entry> grown(m_Slots.size() * 2);
    // With 4 slots and the head at 3, the entries in slots 3, 0, 1, 2 move to 0, 1, 2, 3.
    for (size_t i = 0; i < m_Count; ++i) grown[i] = (*this)[i];
    m_Slots.swap(grown);
    m_Head = 0;
  }
  // With 8 slots, head 6 and 3 entries, the new one goes to (6 + 3) % 8 = slot 1.
  m_Slots[(m_Head + m_Count) % m_Slots.size()] = e;
  ++m_Count;
}

// The ring must not be empty. The slot's sample is not released, so the caller takes over that
// reference.
void COutputQueue::EntryRing::PopFront() {
  m_Head = (m_Head + 1) % m_Slots.size();
  --m_Count;
}

COutputQueue::COutputQueue(IPin* pin, HRESULT* phr, BOOL autoMode, BOOL queued, LONG batchSize, BOOL batchExact,
                           LONG listSize, DWORD priority)
    : m_lBatchSize(batchSize > 0 ? batchSize : 1), m_bBatchExact(batchExact) {
  // Done before the thread exists and also when construction fails later, so the ring has slots
  // from the start.
  m_List.Reserve(size_t(listSize > 0 ? listSize : kDefaultListSize));
  HRESULT hr = S_OK;
  if (!pin) {
    hr = E_POINTER;
  } else {
    m_pPin = pin;
    m_pPin->AddRef();
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) m_pInputPin = nullptr;
  }
  if (SUCCEEDED(hr)) {
    // In automatic mode the pin decides: a thread is used only if its Receive may block.
    if (autoMode) queued = m_pInputPin->ReceiveCanBlock() == S_OK;
    m_Batch.reserve(static_cast<size_t>(m_lBatchSize));
    if (queued) {
      m_evWork = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      // The idle event is manual-reset and starts set; the work event resets itself as it wakes
      // the thread.
      m_evIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
      if (!m_evWork || !m_evIdle) {
        hr = E_OUTOFMEMORY;
      } else {
        unsigned id = 0;
        m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, InitialThreadProc, this, 0, &id));
        if (!m_hThread) {
          hr = E_OUTOFMEMORY;
        } else {
          m_dwThreadId = id;
          SetThreadPriority(m_hThread, static_cast<int>(priority));
        }
      }
    }
  }
  // Written on failure only. Whatever was acquired until then is left to the destructor, which
  // tests each handle and pointer.
  if (phr && FAILED(hr)) *phr = hr;
}

COutputQueue::~COutputQueue() {
  if (m_hThread) {
    {
      CAutoLock lock(this);
      m_bTerminate = TRUE;
    }
    // Set directly and not through WakeThread, which would skip the signal if the thread looked
    // busy.
    SetEvent(m_evWork);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  for (size_t i = 0; i < m_List.Size(); ++i)
    if (m_List[i].sample) m_List[i].sample->Release();
  m_List.Clear();
  // Samples still held back for a full batch are released, not delivered.
  for (IMediaSample* s : m_Batch) s->Release();
  m_Batch.clear();
  if (m_evWork) CloseHandle(m_evWork);
  if (m_evIdle) CloseHandle(m_evIdle);
  if (m_pInputPin) m_pInputPin->Release();
  if (m_pPin) m_pPin->Release();
}

unsigned __stdcall COutputQueue::InitialThreadProc(void* self) {
  HRESULT co = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  static_cast<COutputQueue*>(self)->ThreadProc();
  // Only a successful CoInitializeEx, S_FALSE included, may be balanced.
  if (SUCCEEDED(co)) CoUninitialize();
  return 0;
}

void COutputQueue::ThreadProc() {
  std::vector<IMediaSample*> batch;
  batch.reserve(static_cast<size_t>(m_lBatchSize));
  for (;;) {
    // The inner loop works until a look at the list finds nothing to do, so one wake-up can cover
    // many entries.
    WaitForSingleObject(m_evWork, INFINITE);
    for (;;) {
      Entry control{kSample, nullptr, 0, 0, 0};
      batch.clear();
      bool idle = false;
      bool terminate = false;
      {
        CAutoLock lock(this);
        size_t samples = 0;
        while (samples < m_List.Size() && m_List[samples].kind == kSample) ++samples;
        // In exact mode a short batch waits, but only while nothing else follows it. With a batch
        // size of 4, three samples alone wait; three samples and an end of stream go out at once,
        // as no later sample could join them.
        bool waitForBatch =
            m_bBatchExact && samples < static_cast<size_t>(m_lBatchSize) && samples == m_List.Size() && !m_bSendAnyway;
        if (m_bTerminate) {
          // Stopping: what is still queued belongs to a stream that is over.
          for (size_t i = 0; i < m_List.Size(); ++i)
            if (m_List[i].sample) batch.push_back(m_List[i].sample);
          m_List.Clear();
          terminate = true;
        } else if (m_List.Empty() || waitForBatch) {
          idle = true;
        } else if (samples > 0) {
          // Ten samples with a batch size of 4 go out as 4, 4 and 2; in exact mode the last 2 wait
          // for more or for SendAnyway.
          size_t take = samples < static_cast<size_t>(m_lBatchSize) ? samples : m_lBatchSize;
          for (size_t i = 0; i < take; ++i) {
            batch.push_back(m_List.Front().sample);
            m_List.PopFront();
          }
          if (m_List.Empty()) m_bSendAnyway = FALSE;
        } else {
          control = m_List.Front();
          m_List.PopFront();
        }
        m_bWorkSignalled = FALSE;
        // Set under the same lock as the look at the list. A caller adding an entry has therefore
        // either been seen here or finds the thread not busy and signals it.
        m_bBusy = !(idle || terminate);
        if (!m_bBusy && m_bIdleWanted) {
          m_bIdleWanted = FALSE;
          SetEvent(m_evIdle);
        }
      }
      if (terminate) {
        // Released outside the lock, as the last Release of a sample calls into its allocator.
        for (IMediaSample* sample : batch) sample->Release();
        return;
      }
      if (idle) break;
      if (!batch.empty()) {
        SendBatch(batch.data(), static_cast<long>(batch.size()));
      } else if (control.kind == kEndOfStream) {
        m_pPin->EndOfStream();
      } else if (control.kind == kNewSegment) {
        m_pPin->NewSegment(control.start, control.stop, control.rate);
      }
    }
  }
}

// Takes over one reference per sample and gives it up on every path, delivered or not.
void COutputQueue::SendBatch(IMediaSample** samples, long count) {
  HRESULT current;
  {
    CAutoLock lock(this);
    current = m_bFlushing ? S_FALSE : m_hr;
  }
  if (current == S_OK) {
    long processed = 0;
    HRESULT hr = m_pInputPin->ReceiveMultiple(samples, count, &processed);
    if (hr != S_OK) {
      CAutoLock lock(this);
      // A result that comes back during a flush is not kept, since it belongs to the stream being
      // dropped.
      if (m_hr == S_OK && !m_bFlushing) m_hr = hr;
    }
  }
  for (long i = 0; i < count; ++i) samples[i]->Release();
}

void COutputQueue::WakeThread() {
  // Under Wine every event call is a round trip to the server: the thread is woken only when it
  // may be waiting (a busy thread looks at the list again before it waits) and once a wake-up.
  if (m_bBusy || m_bWorkSignalled) return;
  m_bWorkSignalled = TRUE;
  SetEvent(m_evWork);
}

// The caller's reference passes to the queue, also when the sample is refused.
HRESULT COutputQueue::Receive(IMediaSample* sample) {
  long processed = 0;
  return ReceiveMultiple(&sample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (processed) *processed = 0;
  if (!samples || count < 0) return E_POINTER;
  std::vector<IMediaSample*> ready;
  {
    CAutoLock lock(this);
    // A flush or shutdown answers S_FALSE, ahead of any stored result.
    HRESULT refuse = m_bFlushing || m_bTerminate ? S_FALSE : m_hr;
    if (refuse != S_OK) {
      // Refused, but the references were handed to us: release them.
      for (long i = 0; i < count; ++i)
        if (samples[i]) samples[i]->Release();
      return refuse;
    }
    if (m_hThread) {
      for (long i = 0; i < count; ++i) m_List.PushBack(Entry{kSample, samples[i], 0, 0, 0});
      WakeThread();
      if (processed) *processed = count;
      // S_OK means queued, not delivered. A downstream failure shows up in a later call, through
      // m_hr.
      return S_OK;
    }
    for (long i = 0; i < count; ++i) m_Batch.push_back(samples[i]);
    size_t batch = static_cast<size_t>(m_lBatchSize);
    // Exact mode rounds down to whole batches: with a batch size of 4 and 10 samples held, 10 / 4
    // * 4 = 8 go out and 2 stay in m_Batch.
    size_t take = m_bBatchExact ? m_Batch.size() / batch * batch : m_Batch.size();
    ready.assign(m_Batch.begin(), m_Batch.begin() + static_cast<std::ptrdiff_t>(take));
    m_Batch.erase(m_Batch.begin(), m_Batch.begin() + static_cast<std::ptrdiff_t>(take));
  }
  // Counts accepted samples, including those held back.
  if (processed) *processed = count;
  DeliverOnCaller(ready);
  CAutoLock lock(this);
  return m_hr;
}

void COutputQueue::DeliverOnCaller(std::vector<IMediaSample*>& samples) {
  // Caller-thread mode delivers without our lock, so a control thread can still flush
  // (and so free a downstream Receive that blocks) while the caller is inside it.
  size_t batch = static_cast<size_t>(m_lBatchSize);
  for (size_t first = 0; first < samples.size(); first += batch) {
    size_t n = std::min(batch, samples.size() - first);
    SendBatch(samples.data() + first, static_cast<long>(n));
  }
  samples.clear();
}

void COutputQueue::FlushSyncBatch() {
  std::vector<IMediaSample*> batch;
  {
    CAutoLock lock(this);
    // Taken out under the lock, so no other call can deliver or release the same samples.
    batch.swap(m_Batch);
  }
  DeliverOnCaller(batch);
}

void COutputQueue::EOS() {
  if (m_hThread) {
    CAutoLock lock(this);
    if (m_bFlushing) return;
    m_List.PushBack(Entry{kEndOfStream, nullptr, 0, 0, 0});
    WakeThread();
    return;
  }
  {
    CAutoLock lock(this);
    if (m_bFlushing) return;
  }
  // Held-back samples go first, even as a short batch, so that none follows the end of stream.
  FlushSyncBatch();
  m_pPin->EndOfStream();
}

void COutputQueue::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (m_hThread) {
    CAutoLock lock(this);
    m_List.PushBack(Entry{kNewSegment, nullptr, start, stop, rate});
    WakeThread();
    return;
  }
  FlushSyncBatch();
  m_pPin->NewSegment(start, stop, rate);
}

void COutputQueue::BeginFlush() {
  std::vector<IMediaSample*> dropped;
  {
    CAutoLock lock(this);
    // From here ReceiveMultiple refuses new samples and SendBatch releases a batch it has not yet
    // passed on.
    m_bFlushing = TRUE;
    m_bSendAnyway = FALSE;
    for (size_t i = 0; i < m_List.Size(); ++i)
      if (m_List[i].sample) dropped.push_back(m_List[i].sample);
    m_List.Clear();
    dropped.insert(dropped.end(), m_Batch.begin(), m_Batch.end());
    m_Batch.clear();
  }
  // Released before downstream flushes, so an upstream GetBuffer waiting on these
  // samples wakes up before anyone waits for a receive lock.
  for (IMediaSample* s : dropped) s->Release();
  m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  // The thread may still be inside Receive (downstream's BeginFlush made it return);
  // nothing of the old stream may reach downstream after its EndFlush.
  if (m_hThread) {
    bool wait;
    {
      CAutoLock lock(this);
      wait = m_bBusy != FALSE;
      if (wait) {
        m_bIdleWanted = TRUE;
        // Reset under the lock that saw the thread busy. The thread needs that lock to report
        // idle, so its signal cannot come before the reset and be lost.
        ResetEvent(m_evIdle);
      }
    }
    if (wait) WaitForSingleObject(m_evIdle, INFINITE);
  }
  m_pPin->EndFlush();
  CAutoLock lock(this);
  // Cleared only after downstream has ended its flush, so no new sample gets there earlier. The
  // stored result is wiped with it, and delivery can start again.
  m_bFlushing = FALSE;
  m_hr = S_OK;
}

// Pushes out a short batch that exact mode would hold: at once on the caller's thread, or by a
// flag that the worker reads.
void COutputQueue::SendAnyway() {
  if (!m_hThread) {
    FlushSyncBatch();
    return;
  }
  CAutoLock lock(this);
  m_bSendAnyway = TRUE;
  WakeThread();
}

// Forgets the stored result only; queued samples and a running flush are left alone.
void COutputQueue::Reset() {
  CAutoLock lock(this);
  m_hr = S_OK;
}

BOOL COutputQueue::IsIdle() {
  CAutoLock lock(this);
  // Samples held back in m_Batch count as work outstanding.
  return m_List.Empty() && !m_bBusy && m_Batch.empty();
}

size_t COutputQueue::ListCapacity() {
  CAutoLock lock(this);
  return m_List.Capacity();
}
