/*
 * Exposes the sink's single pin and, on leaving the stopped state, lets the sink reopen a file
 * that a full disk closed.
 */
#include "filters/dump_filter.h"

#include "filters/dump.h"
#include "filters/dump_input_pin.h"

CDumpFilter::CDumpFilter(CDump* dump, LPUNKNOWN owner, CCritSec* lock, HRESULT* phr)
    : CBaseFilter(L"CDumpFilter", owner, lock, CLSID_Dump, phr), m_pDump(dump) {}

CBasePin* CDumpFilter::GetPin(int n) { return n == 0 ? m_pDump->m_pPin : nullptr; }

STDMETHODIMP CDumpFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Read before the base call changes it.
  bool restart = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (SUCCEEDED(hr) && restart) m_pDump->ResumeAfterDiskFull();
  return hr;
}
