#pragma once
#include <windows.h>
#include <strmif.h>

#include "dshow/source_seeking.h"

// IMediaSeeking of an output pin, answered by the CSourceSeeking its filter keeps: a source
// with several pins has one seeking state that each pin offers. The pin derives from this class
// (next to its pin base), uses DECLARE_IUNKNOWN so that its own IUnknown serves both, and
// answers IID_IMediaSeeking with static_cast<IMediaSeeking*>(this) in its
// NonDelegatingQueryInterface: a reference on the interface is then a reference on the pin, and
// so on its filter. Every method is virtual, so a pin answers some of them itself (a pin that
// must not move the source overrides SetPositions).
class CSourceSeekingForwarder : public IMediaSeeking {
 public:
  // seeking: not referenced; the filter that owns it outlives its pins.
  explicit CSourceSeekingForwarder(CSourceSeeking* seeking) : m_pSeeking(seeking) {}
  virtual ~CSourceSeekingForwarder() = default;

  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP CheckCapabilities(DWORD* caps) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

 protected:
  CSourceSeeking* SourceSeeking() const { return m_pSeeking; }

 private:
  CSourceSeeking* m_pSeeking;
};
