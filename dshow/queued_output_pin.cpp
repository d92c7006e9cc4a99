#include "dshow/queued_output_pin.h"

#include <new>

HRESULT CQueuedOutputPin::Active() {
  if (!IsConnected()) return S_OK;
  if (!m_pOutputQueue) {
    HRESULT hr = S_OK;
    m_pOutputQueue =
        new (std::nothrow) COutputQueue(GetConnected(), &hr, TRUE, FALSE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL, false);
    if (!m_pOutputQueue) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete m_pOutputQueue;
      m_pOutputQueue = nullptr;
      return hr;
    }
  }
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) {
    delete m_pOutputQueue;
    m_pOutputQueue = nullptr;
    return hr;
  }
  return S_OK;
}

HRESULT CQueuedOutputPin::Inactive() {
  delete m_pOutputQueue;
  m_pOutputQueue = nullptr;
  CBaseOutputPin::Inactive();
  return S_OK;
}

HRESULT CQueuedOutputPin::Deliver(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (!m_pOutputQueue) return S_OK;
  sample->AddRef();
  return m_pOutputQueue->Receive(sample);
}

HRESULT CQueuedOutputPin::DeliverEndOfStream() {
  if (m_pOutputQueue) m_pOutputQueue->EOS();
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverBeginFlush() {
  if (m_pOutputQueue) m_pOutputQueue->BeginFlush();
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverEndFlush() {
  if (m_pOutputQueue) m_pOutputQueue->EndFlush();
  return S_OK;
}

HRESULT CQueuedOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (m_pOutputQueue) m_pOutputQueue->NewSegment(start, stop, rate);
  return S_OK;
}
