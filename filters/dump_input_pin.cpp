/*
 * Hands each sample's bytes to the sink's file under the receive lock, which also orders end of
 * stream after a write under way.
 */
#include "filters/dump_input_pin.h"

#include "filters/dump.h"

CDumpInputPin::CDumpInputPin(CDump* dump, CBaseFilter* filter, CCritSec* lock, CCritSec* receiveLock, HRESULT* phr)
    : CRenderedInputPin(L"CDumpInputPin", filter, lock, phr, L"Input"), m_pDump(dump), m_pReceiveLock(receiveLock) {}

STDMETHODIMP CDumpInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock lock(m_pReceiveLock);
  // With no file open the sample is dropped with success, so the upstream filter keeps delivering.
  if (m_pDump->m_hFile == INVALID_HANDLE_VALUE) return S_OK;
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK && type) DeleteMediaType(type);
  LONG length = sample->GetActualDataLength();
  // An empty sample never reaches the file.
  if (length <= 0) return S_OK;
  return m_pDump->Write(data, length);
}

STDMETHODIMP CDumpInputPin::EndOfStream() {
  CAutoLock lock(m_pReceiveLock);
  return CRenderedInputPin::EndOfStream();
}
