/*
 * Implements IMediaSeeking for a source that seeks in media time only (100 ns units). Start, stop,
 * duration and rate are kept under the lock given to the constructor. SetPositions and SetRate
 * store new values under that lock, release it, and then call ChangeStart, ChangeStop or
 * ChangeRate to put them into effect. The getters report the stored values, not the progress of
 * playback.
 */
#include "dshow/source_seeking.h"

#include <uuids.h>

// The current position is left out of the capabilities, in line with GetCurrentPosition's
// E_NOTIMPL.
CSourceSeeking::CSourceSeeking(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, CCritSec* lock)
    : CUnknown(name, outer, phr),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(lock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  *caps = m_dwSeekingCaps;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* caps) {
  if (!caps) return E_POINTER;
  DWORD asked = *caps;
  *caps &= m_dwSeekingCaps;
  // With the capabilities set above, asking for 0x9 (absolute seeking and current position) leaves
  // 0x1 and gives S_FALSE; asking for 0x8 alone leaves 0 and gives E_FAIL. Asking for nothing
  // gives S_OK.
  if (*caps == asked) return S_OK;
  return *caps ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  // An unsupported format is an error here, while the two queries above answer it with S_FALSE.
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  CAutoLock lock(m_pLock);
  *duration = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  CAutoLock lock(m_pLock);
  *stop = m_rtStop;
  return S_OK;
}

// The renderer knows where playback is; a source only knows where it started.
STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                               const GUID* sourceFormat) {
  if (!target) return E_POINTER;
  // A null format stands for the current one, which is media time, so the value passes through
  // unchanged.
  bool targetOk = !targetFormat || *targetFormat == TIME_FORMAT_MEDIA_TIME;
  bool sourceOk = !sourceFormat || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
  if (!targetOk || !sourceOk) return E_INVALIDARG;
  *target = source;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  DWORD currentPos = currentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopPos = stopFlags & AM_SEEKING_PositioningBitsMask;
  // A pointer is needed only when its flags ask for a move; null is fine with no positioning.
  if (currentPos && !current) return E_POINTER;
  if (stopPos && !stop) return E_POINTER;
  if (currentPos == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;  // only a stop can be incremental
  bool startChanged = false, stopChanged = false;
  {
    CAutoLock lock(m_pLock);
    // Works on copies, so a refused request leaves the stored positions as they were.
    REFERENCE_TIME newStart = m_rtStart;
    REFERENCE_TIME newStop = m_rtStop;
    if (currentPos == AM_SEEKING_AbsolutePositioning)
      newStart = *current;
    else if (currentPos == AM_SEEKING_RelativePositioning)
      newStart += *current;
    // An incremental stop counts from the new start, a relative one from the old stop. With start
    // 100 and stop 500, moving the start to 200 with a stop value of 50 gives 250 if incremental
    // and 550 if relative.
    if (stopPos == AM_SEEKING_AbsolutePositioning)
      newStop = *stop;
    else if (stopPos == AM_SEEKING_RelativePositioning)
      newStop += *stop;
    else if (stopPos == AM_SEEKING_IncrementalPositioning)
      newStop = newStart + *stop;
    if (newStart < 0 || (newStop < newStart && stopPos)) return E_INVALIDARG;
    startChanged = currentPos != 0;
    // A stop set to its present value changes nothing, but any start request counts as a change,
    // so seeking to the same start again still calls ChangeStart.
    stopChanged = stopPos != 0 && newStop != m_rtStop;
    m_rtStart = newStart;
    m_rtStop = newStop;
    // Callers that ask for it get the absolute result back in place of the offset they passed.
    if (currentPos && (currentFlags & AM_SEEKING_ReturnTime)) *current = m_rtStart;
    if (stopPos && (stopFlags & AM_SEEKING_ReturnTime)) *stop = m_rtStop;
  }
  HRESULT hr = S_OK;
  // Called without the lock held by this method. The stop goes first, and if ChangeStop fails
  // ChangeStart is skipped, though both new positions are already stored.
  if (stopChanged) hr = ChangeStop();
  if (startChanged && SUCCEEDED(hr)) hr = ChangeStart();
  return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
  CAutoLock lock(m_pLock);
  // Either pointer may be null. The current position reported is the start last set.
  if (current) *current = m_rtStart;
  if (stop) *stop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  CAutoLock lock(m_pLock);
  if (earliest) *earliest = 0;
  if (latest) *latest = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double rate) {
  // Only zero is refused here; a negative rate is stored and passed on to ChangeRate.
  if (rate == 0.0) return E_INVALIDARG;
  {
    CAutoLock lock(m_pLock);
    m_dRateSeeking = rate;
  }
  return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  CAutoLock lock(m_pLock);
  *rate = m_dRateSeeking;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}
