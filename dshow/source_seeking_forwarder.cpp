/*
 * Passes each IMediaSeeking call on a pin straight to the one CSourceSeeking behind m_pSeeking and
 * returns its result unchanged. Nothing is cached or locked here: position, stop time and rate
 * live in that shared object, which guards them itself. A change made through one pin therefore
 * shows on every pin that forwards to the same object.
 */
#include "dshow/source_seeking_forwarder.h"

STDMETHODIMP CSourceSeekingForwarder::GetCapabilities(DWORD* caps) { return m_pSeeking->GetCapabilities(caps); }

STDMETHODIMP CSourceSeekingForwarder::CheckCapabilities(DWORD* caps) { return m_pSeeking->CheckCapabilities(caps); }

STDMETHODIMP CSourceSeekingForwarder::IsFormatSupported(const GUID* format) {
  return m_pSeeking->IsFormatSupported(format);
}

STDMETHODIMP CSourceSeekingForwarder::QueryPreferredFormat(GUID* format) {
  return m_pSeeking->QueryPreferredFormat(format);
}

STDMETHODIMP CSourceSeekingForwarder::GetTimeFormat(GUID* format) { return m_pSeeking->GetTimeFormat(format); }

STDMETHODIMP CSourceSeekingForwarder::IsUsingTimeFormat(const GUID* format) {
  return m_pSeeking->IsUsingTimeFormat(format);
}

STDMETHODIMP CSourceSeekingForwarder::SetTimeFormat(const GUID* format) { return m_pSeeking->SetTimeFormat(format); }

STDMETHODIMP CSourceSeekingForwarder::GetDuration(LONGLONG* duration) { return m_pSeeking->GetDuration(duration); }

STDMETHODIMP CSourceSeekingForwarder::GetStopPosition(LONGLONG* stop) { return m_pSeeking->GetStopPosition(stop); }

// Forwarded separately from GetPositions, so a pin that overrides one to report another position
// must override the other too.
STDMETHODIMP CSourceSeekingForwarder::GetCurrentPosition(LONGLONG* current) {
  return m_pSeeking->GetCurrentPosition(current);
}

STDMETHODIMP CSourceSeekingForwarder::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                        const GUID* sourceFormat) {
  return m_pSeeking->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
}

// Both pointers go through as given, so any time written back lands in the caller's variables. The
// resulting ChangeStart and ChangeStop hooks are those of the shared object, not of this pin.
STDMETHODIMP CSourceSeekingForwarder::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                   DWORD stopFlags) {
  return m_pSeeking->SetPositions(current, currentFlags, stop, stopFlags);
}

STDMETHODIMP CSourceSeekingForwarder::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return m_pSeeking->GetPositions(current, stop);
}

STDMETHODIMP CSourceSeekingForwarder::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return m_pSeeking->GetAvailable(earliest, latest);
}

// Overriding SetPositions does not block this path: a pin that must not affect the source's rate
// has to override SetRate as well.
STDMETHODIMP CSourceSeekingForwarder::SetRate(double rate) { return m_pSeeking->SetRate(rate); }

STDMETHODIMP CSourceSeekingForwarder::GetRate(double* rate) { return m_pSeeking->GetRate(rate); }

STDMETHODIMP CSourceSeekingForwarder::GetPreroll(LONGLONG* preroll) { return m_pSeeking->GetPreroll(preroll); }
