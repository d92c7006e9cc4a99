// The recording playback source's IMediaSeeking state (start, stop, duration, rate), reached
// through its pins. A new position or rate restarts the worker at the new start.
#pragma once

#include "dshow/source_seeking.h"

class CMPEG2Source;

class CMPEG2SourceSeeking : public CSourceSeeking {
 public:
  CMPEG2SourceSeeking(CMPEG2Source* source, LPUNKNOWN outer, CCritSec* lock, HRESULT* phr);

  // A rate of 0 or below is refused and the rate goes back to 1.0.
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  // The duration the base keeps, for a list that holds no files yet.
  REFERENCE_TIME KeptDuration();

 protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override;

 private:
  CMPEG2Source* m_pSource;
};
