/*
 * Relays what reaches the tee's input to its output pins, in list order and under the tee's lock.
 * A media type is accepted only when the peer of every connected output accepts it, and once the
 * input is connected, outputs left with another type are reconnected. The allocator offered from
 * upstream is kept in the tee until the input disconnects or another one replaces it. Samples,
 * stream ends, flushes and segments then go through the same loop over the outputs.
 */
#include "filters/tee_input_pin.h"

#include <vfwmsgs.h>

#include <new>

#include "filters/tee.h"

CTeeInputPin::CTeeInputPin(CTee* tee, HRESULT* phr)
    : CBaseInputPin(L"Tee Input", tee, tee, phr, L"Input"), m_pTee(tee) {}

HRESULT CTeeInputPin::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pTee);
  // If a peer's QueryAccept comes back to this pin on the same thread, the nested call answers
  // S_OK, which ends the recursion and leaves the verdict to the outer loop.
  if (m_bInsideCheck) return S_OK;
  m_bInsideCheck = true;
  HRESULT hr = S_OK;
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin || !pin->IsConnected()) continue;
    // A peer may refuse with S_FALSE, which a FAILED test would let through.
    if (pin->GetConnected()->QueryAccept(pmt) != S_OK) {
      hr = VFW_E_TYPE_NOT_ACCEPTED;
      break;
    }
  }
  m_bInsideCheck = false;
  return hr;
}

HRESULT CTeeInputPin::SetMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pTee);
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CTeeInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    // An output may have been connected before the input, with a different type; those that
    // already match are left alone.
    if (pin && pin->IsConnected() && pin->CurrentMediaType() != m_mt) m_pTee->ReconnectPin(pin, &m_mt);
  }
  return S_OK;
}

HRESULT CTeeInputPin::BreakConnect() {
  m_pTee->KeepAllocator(nullptr);
  CBaseInputPin::BreakConnect();
  return S_OK;
}

HRESULT CTeeInputPin::Active() { return CBaseInputPin::Active(); }

// Tells the upstream pin that the tee has no buffer requirements of its own.
STDMETHODIMP CTeeInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CTeeInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_FAIL;
  CAutoLock lock(m_pTee);
  // The tee takes its own reference, so UpstreamAllocator does not depend on the one held for the
  // input pin.
  m_pTee->KeepAllocator(allocator);
  ALLOCATOR_PROPERTIES props;
  allocator->GetProperties(&props);
  return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP CTeeInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(m_pTee);
  HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE also stops here, so a sample the base pin turns away, as during a flush, reaches no
  // output.
  if (hr != S_OK) return hr;
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin) continue;
    hr = pin->Deliver(sample);
    // The first answer other than S_OK ends the round: if the second of three outputs gives one,
    // the third does not get this sample and upstream sees the second's code.
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

STDMETHODIMP CTeeInputPin::EndOfStream() {
  CAutoLock lock(m_pTee);
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin) continue;
    HRESULT hr = pin->DeliverEndOfStream();
    // Only a failure ends this round; S_FALSE, which stops Receive, lets the next output have its
    // end of stream.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDMETHODIMP CTeeInputPin::BeginFlush() {
  CAutoLock lock(m_pTee);
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin) continue;
    HRESULT hr = pin->DeliverBeginFlush();
    if (FAILED(hr)) return hr;
  }
  return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CTeeInputPin::EndFlush() {
  CAutoLock lock(m_pTee);
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin) continue;
    HRESULT hr = pin->DeliverEndFlush();
    if (FAILED(hr)) return hr;
  }
  // Comes last, so this pin leaves its own flush only after the outputs have been told.
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTeeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CAutoLock lock(m_pTee);
  for (int i = 0; i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin) continue;
    HRESULT hr = pin->DeliverNewSegment(start, stop, rate);
    if (FAILED(hr)) return hr;
  }
  return CBaseInputPin::NewSegment(start, stop, rate);
}
