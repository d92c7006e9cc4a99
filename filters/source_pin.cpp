/*
 * Ties a pin to its source filter: construction adds it to the filter's list, destruction takes it
 * out, and its position there gives its id. Both type methods rest on the one-argument
 * GetMediaType, which a derived pin supplies.
 */
#include "filters/source_pin.h"

#include <cstdio>
#include <vfwmsgs.h>

#include "filters/source_filter.h"

CSourcePin::CSourcePin(CSourceFilter* filter, HRESULT* phr, LPCWSTR pinName)
    : CQueuedOutputPin(nullptr, filter, filter->pStateLock(), phr, pinName), m_pSourceFilter(filter) {
  HRESULT hr = filter->AddPin(this);
  if (phr && FAILED(hr)) *phr = hr;
}

CSourcePin::~CSourcePin() { m_pSourceFilter->RemovePin(this); }

HRESULT CSourcePin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  // Fetched anew for each check, so the comparison is with the type the derived pin reports now.
  CMediaType mine;
  if (FAILED(GetMediaType(&mine))) return E_FAIL;
  return mine == *pmt ? S_OK : E_FAIL;
}

HRESULT CSourcePin::GetMediaType(int position, CMediaType* pmt) {
  CAutoLock lock(m_pLock);
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pmt);
}

HRESULT CSourcePin::GetMediaType(CMediaType*) { return E_UNEXPECTED; }

STDMETHODIMP CSourcePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = nullptr;
  int n = m_pSourceFilter->FindPinNumber(this);
  if (n < 0) return VFW_E_NOT_FOUND;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(12 * sizeof(WCHAR)));
  if (!*id) return E_OUTOFMEMORY;
  // Index 0 becomes "1", which FindPin turns back into index 0.
  swprintf(*id, 12, L"%d", n + 1);
  return S_OK;
}
