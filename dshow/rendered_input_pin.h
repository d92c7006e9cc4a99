#pragma once
#include "dshow/base_input_pin.h"

// An input pin that renders: it raises EC_COMPLETE once per run when the stream ends,
// held back until Run when the end arrives while paused.
class CRenderedInputPin : public CBaseInputPin {
 public:
  CRenderedInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);

  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP EndFlush() override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

 protected:
  void DoCompleteHandling();

  BOOL m_bAtEndOfStream = FALSE;
  BOOL m_bCompleteNotified = FALSE;
};
