#include "dshow/queued_output_pin.h"

#include <new>

CQueuedOutputPin::CQueuedOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                   LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName) {
  m_evNoneInFlight = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!m_evNoneInFlight && phr) *phr = E_OUTOFMEMORY;
}

CQueuedOutputPin::~CQueuedOutputPin() {
  DeleteQueue();
  if (m_evNoneInFlight) CloseHandle(m_evNoneInFlight);
}

bool CQueuedOutputPin::HasQueue() {
  CAutoLock lock(&m_QueueLock);
  return m_pOutputQueue != nullptr;
}

size_t CQueuedOutputPin::QueueListCapacity() {
  CAutoLock lock(&m_QueueLock);
  return m_pOutputQueue ? m_pOutputQueue->ListCapacity() : 0;
}

HRESULT CQueuedOutputPin::Active() {
  if (!IsConnected()) return S_OK;
  // Asked before the queue lock: a derived pin may take its filter's lock here.
  const QueueSettings settings = GetQueueSettings();
  {
    CAutoLock lock(&m_QueueLock);
    m_bStopping = false;
    if (!m_pOutputQueue) {
      HRESULT hr = S_OK;
      auto* queue =
          new (std::nothrow) COutputQueue(GetConnected(), &hr, settings.autoMode, settings.queued, settings.batchSize,
                                          settings.batchExact, settings.listSize, settings.priority);
      if (!queue) return E_OUTOFMEMORY;
      if (FAILED(hr)) {
        delete queue;
        return hr;
      }
      m_pOutputQueue = queue;
    }
  }
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) {
    DeleteQueue();
    return hr;
  }
  return S_OK;
}

HRESULT CQueuedOutputPin::Inactive() {
  {
    CAutoLock lock(&m_QueueLock);
    m_bStopping = true;
  }
  // Decommitting wakes a delivery that waits for one of our buffers before we wait for it.
  HRESULT hr = CBaseOutputPin::Inactive();
  DeleteQueue();
  return hr;
}

void CQueuedOutputPin::DeleteQueue() {
  // No call can enter once the flag is set (or the pin is going away), so the count only falls.
  bool wait;
  {
    CAutoLock lock(&m_QueueLock);
    m_bStopping = true;
    // Only a stop arms the event: under Wine every event call is a round trip to the server,
    // which deliveries would otherwise pay twice a sample.
    wait = m_cInFlight > 0;
    if (wait) ResetEvent(m_evNoneInFlight);
  }
  if (wait) WaitForSingleObject(m_evNoneInFlight, INFINITE);
  COutputQueue* queue;
  {
    CAutoLock lock(&m_QueueLock);
    queue = m_pOutputQueue;
    m_pOutputQueue = nullptr;
  }
  delete queue;
}

COutputQueue* CQueuedOutputPin::EnterQueue() {
  CAutoLock lock(&m_QueueLock);
  if (!m_pOutputQueue || m_bStopping) return nullptr;
  ++m_cInFlight;
  return m_pOutputQueue;
}

void CQueuedOutputPin::LeaveQueue() {
  CAutoLock lock(&m_QueueLock);
  if (--m_cInFlight == 0 && m_bStopping) SetEvent(m_evNoneInFlight);
}

HRESULT CQueuedOutputPin::Deliver(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  COutputQueue* queue = EnterQueue();
  if (!queue) return S_OK;
  sample->AddRef();
  HRESULT hr = queue->Receive(sample);
  LeaveQueue();
  return hr;
}

HRESULT CQueuedOutputPin::DeliverEndOfStream() {
  if (COutputQueue* queue = EnterQueue()) {
    queue->EOS();
    LeaveQueue();
  }
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverBeginFlush() {
  if (COutputQueue* queue = EnterQueue()) {
    queue->BeginFlush();
    LeaveQueue();
  }
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverEndFlush() {
  if (COutputQueue* queue = EnterQueue()) {
    queue->EndFlush();
    LeaveQueue();
  }
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (COutputQueue* queue = EnterQueue()) {
    queue->NewSegment(start, stop, rate);
    LeaveQueue();
  }
  return S_OK;
}
