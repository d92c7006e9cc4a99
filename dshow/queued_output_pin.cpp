#include "dshow/queued_output_pin.h"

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
