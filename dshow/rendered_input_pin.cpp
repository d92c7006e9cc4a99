/*
 * Turns the end of a stream into one EC_COMPLETE event. EndOfStream records the end and notifies
 * at once if the filter is running; otherwise the record waits for Run. Activation, deactivation
 * and the end of a flush clear both flags, so the next stream can complete again.
 */
#include "dshow/rendered_input_pin.h"

#include <evcode.h>

#include "dshow/base_filter.h"

CRenderedInputPin::CRenderedInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                     LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, lock, phr, pinName) {}

STDMETHODIMP CRenderedInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  // Any answer but S_OK goes back to the caller unchanged, and the end is not recorded.
  if (hr == S_OK) {
    m_bAtEndOfStream = TRUE;
    if (m_pFilter->State() == State_Running) DoCompleteHandling();
  }
  return hr;
}

STDMETHODIMP CRenderedInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bAtEndOfStream = FALSE;
  m_bCompleteNotified = FALSE;
  return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
  m_bAtEndOfStream = FALSE;
  m_bCompleteNotified = FALSE;
  return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Inactive() {
  m_bAtEndOfStream = FALSE;
  m_bCompleteNotified = FALSE;
  return CBaseInputPin::Inactive();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME) {
  if (m_bAtEndOfStream) DoCompleteHandling();
  return S_OK;
}

void CRenderedInputPin::DoCompleteHandling() {
  // After a pause, Run comes here again with the end still recorded; this flag stops a second
  // event.
  if (!m_bCompleteNotified) {
    m_bCompleteNotified = TRUE;
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
}
