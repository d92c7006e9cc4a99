#include "filters/mpeg2_source_seeking.h"

#include "filters/mpeg2_source.h"

CMPEG2SourceSeeking::CMPEG2SourceSeeking(CMPEG2Source* source, LPUNKNOWN outer, CCritSec* lock, HRESULT* phr)
    : CSourceSeeking(L"MPEG-2 Source seeking", outer, phr, lock), m_pSource(source) {
  m_rtStop = m_rtDuration = 0x3FFFFFFFFFFFFFFFLL;
}

STDMETHODIMP CMPEG2SourceSeeking::SetRate(double rate) {
  if (rate <= 0) {
    CAutoLock lock(m_pLock);
    m_dRateSeeking = 1.0;
    return E_FAIL;
  }
  return CSourceSeeking::SetRate(rate);
}

STDMETHODIMP CMPEG2SourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return m_pSource->GetAvailable(earliest, latest);
}

STDMETHODIMP CMPEG2SourceSeeking::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  return m_pSource->ReadDuration(duration);
}

REFERENCE_TIME CMPEG2SourceSeeking::KeptDuration() {
  CAutoLock lock(m_pLock);
  return m_rtDuration;
}

HRESULT CMPEG2SourceSeeking::ChangeStart() { return m_pSource->Reposition(); }
HRESULT CMPEG2SourceSeeking::ChangeStop() { return m_pSource->Reposition(); }
HRESULT CMPEG2SourceSeeking::ChangeRate() { return m_pSource->Reposition(); }
