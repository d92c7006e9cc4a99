/*
 * Sends samples and stream events to the connected input pin. CheckConnect fetches the peer's
 * IMemInputPin, which CompleteConnect needs to settle an allocator; Active and Inactive then
 * commit and decommit that allocator. Samples travel through m_pInputPin, while end of stream,
 * flushes and segments go through m_Connected. BreakConnect gives up both the allocator and the
 * interface.
 */
#include "dshow/base_output_pin.h"

#include <vfwmsgs.h>

#include "dshow/base_filter.h"
#include "dshow/mem_allocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  // The query below overwrites the pointer, so a reference still held from before would leak.
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr)) {
    m_pInputPin = nullptr;
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  // When Decommit fails, both pointers stay and DisconnectInternal keeps the connection, so the
  // pin is never left half disconnected by that path.
  if (m_pAllocator) {
    HRESULT hr = m_pAllocator->Decommit();
    if (FAILED(hr)) return hr;
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  // An override of CheckConnect must call this class's version, or the pointer is missing here.
  if (!m_pInputPin) return E_UNEXPECTED;
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) {
  if (!pin || !ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  ALLOCATOR_PROPERTIES request{};
  // The result is ignored on purpose: a peer may answer E_NOTIMPL, as CBaseInputPin does. The
  // request then stays zero except for an alignment of 1, and DecideBufferSize has to choose count
  // and size.
  pin->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;

  HRESULT hr = pin->GetAllocator(ppAllocator);
  if (SUCCEEDED(hr) && *ppAllocator) {
    hr = DecideBufferSize(*ppAllocator, &request);
    if (SUCCEEDED(hr)) {
      // The peer is told only after sizing succeeded, because it keeps what it is given. FALSE
      // means the samples are not read-only.
      hr = pin->NotifyAllocator(*ppAllocator, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*ppAllocator) {
    (*ppAllocator)->Release();
    *ppAllocator = nullptr;
  }

  // The peer had none we could use: offer our own.
  hr = InitAllocator(ppAllocator);
  if (SUCCEEDED(hr)) {
    // The request still carries whatever the first DecideBufferSize call changed in it.
    hr = DecideBufferSize(*ppAllocator, &request);
    if (SUCCEEDED(hr)) {
      hr = pin->NotifyAllocator(*ppAllocator, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  if (*ppAllocator) {
    (*ppAllocator)->Release();
    *ppAllocator = nullptr;
  }
  // Reports why our own allocator failed; the error from the peer's allocator is lost by now.
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAllocator) { return CMemAllocator::Create(ppAllocator); }

HRESULT CBaseOutputPin::Active() {
  if (!IsConnected()) return S_OK;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  m_bRunTimeError = false;
  // Nothing to decommit is a success, so stopping works for unconnected pins and for those whose
  // Active failed.
  if (!m_pAllocator) return S_OK;
  return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  // May wait for a free buffer unless the flags forbid it; the Decommit in Inactive ends that
  // wait. The caller must release the sample.
  return m_pAllocator->GetBuffer(ppSample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  // Runs the peer's Receive on the calling thread. S_FALSE, for example from a flushing peer,
  // comes back unchanged, so the caller should go on only after S_OK.
  return m_pInputPin->Receive(sample);
}

// This and the next three calls are IPin methods, so they need the pin itself and not its sample
// interface.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(start, stop, rate);
}

// Replaces the base pin's S_OK, so that a call to the wrong pin shows up as an error.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
