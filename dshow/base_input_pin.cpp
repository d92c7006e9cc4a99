/*
 * Takes samples from the connected output pin. While connecting, that pin asks for an allocator or
 * hands over its own. Later each Receive passes CheckStreaming, collects the sample's properties
 * in m_SampleProps and checks any type change before a derived class works on the data. The filter
 * lock guards the allocator and the flush calls, while m_csReceive lets Inactive wait for a
 * derived Receive. A refused type sets the run-time error flag, which blocks samples until
 * EndFlush or Inactive clears it.
 */
#include "dshow/base_input_pin.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include "dshow/base_filter.h"
#include "dshow/mem_allocator.h"

CBaseInputPin::CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  // The type of the last sample outlives its Receive, so that SampleProps stays readable, and is
  // freed here at the latest.
  if (m_pOwnedSampleType) DeleteMediaType(m_pOwnedSampleType);
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    // Made on first request and kept, so repeated calls hand out the same object until
    // NotifyAllocator or BreakConnect replaces it.
    HRESULT hr = CMemAllocator::Create(&m_pAllocator);
    if (FAILED(hr)) return hr;
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The peer may pass back the allocator that GetAllocator gave it. Releasing first could then
  // drop the last reference to the object being stored.
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::BreakConnect() {
  // No allocator is a normal case here: a failed connection attempt also ends in BreakConnect,
  // often before one was agreed.
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // CheckStreaming tests both flags, so a flush or error left from this run would block the
  // samples of the next.
  m_bRunTimeError = false;
  m_bFlushing = FALSE;
  // Decommitting wakes an upstream thread that waits in GetBuffer.
  HRESULT hr = m_pAllocator ? m_pAllocator->Decommit() : S_OK;
  // The filter is stopped by now, so no Receive gets past its checks any more.
  CAutoLock wait(&m_csReceive);
  // The lock is taken only to wait and is dropped on return; the result is that of Decommit.
  return hr;
}

// The order decides which answer wins: a stopped pin that is also flushing reports
// VFW_E_WRONG_STATE. S_FALSE is a success code, so callers must compare with S_OK and not use
// SUCCEEDED.
HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;

  // Frees the type of the previous sample before m_SampleProps, which may still point to it, is
  // filled again.
  if (m_pOwnedSampleType) {
    DeleteMediaType(m_pOwnedSampleType);
    m_pOwnedSampleType = nullptr;
  }
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
    // A type pointer filled in this way belongs to the sample, so it is not recorded in
    // m_pOwnedSampleType.
    hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
    sample2->Release();
    if (FAILED(hr)) return hr;
  } else {
    // Build the properties from the plain interface.
    m_SampleProps.cbData = sizeof(m_SampleProps);
    m_SampleProps.dwTypeSpecificFlags = 0;
    m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
    m_SampleProps.dwSampleFlags = 0;
    if (sample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (sample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    // GetTime has two kinds of success. S_OK means both times are valid; VFW_S_NO_STOP_TIME means
    // only the start is, so TIMEVALID is set without STOPVALID.
    HRESULT timeHr = sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
    if (SUCCEEDED(timeHr)) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
      if (timeHr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    m_SampleProps.pMediaType = nullptr;
    // S_FALSE means the type did not change. On S_OK the caller owns the returned type, hence the
    // second pointer that frees it later.
    if (sample->GetMediaType(&m_SampleProps.pMediaType) == S_OK && m_SampleProps.pMediaType) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
      m_pOwnedSampleType = m_SampleProps.pMediaType;
    }
    sample->GetPointer(&m_SampleProps.pbBuffer);
    m_SampleProps.lActual = sample->GetActualDataLength();
    m_SampleProps.cbBuffer = sample->GetSize();
  }

  if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    CMediaType type;
    // A missing type, a failed copy and any check result but S_OK, S_FALSE included, all count as
    // a refusal.
    bool ok =
        m_SampleProps.pMediaType && SUCCEEDED(type.Set(*m_SampleProps.pMediaType)) && CheckSampleType(&type) == S_OK;
    if (!ok) {
      // A type we cannot take ends the stream for this run.
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      m_bRunTimeError = true;
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  HRESULT hr = S_OK;
  *processed = 0;
  // The processed count is also the index. With three samples and the second refused, it ends at 1
  // and the second's result is returned; a count of zero or less gives S_OK.
  while (count-- > 0) {
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  // We can block when we render (no outputs) or when any downstream pin can.
  int pins = m_pFilter->GetPinCount();
  int outputs = 0;
  for (int i = 0; i < pins; ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    if (!pin || pin->Direction() != PINDIR_OUTPUT) continue;
    ++outputs;
    IPin* peer = pin->GetConnected();
    // An unconnected output cannot block but still counts as an output, so a filter with only such
    // outputs answers S_FALSE.
    if (!peer) continue;
    IMemInputPin* input = nullptr;
    // A peer that cannot be asked is taken as one that may block.
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)))) return S_OK;
    HRESULT hr = input->ReceiveCanBlock();
    input->Release();
    if (hr != S_FALSE) return S_OK;
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

// Only makes CheckStreaming refuse new samples. It neither waits for a running Receive nor passes
// the flush downstream.
STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = FALSE;
  // A flush also lifts the error state, so samples can flow again after a refused type without
  // stopping the filter.
  m_bRunTimeError = false;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }
