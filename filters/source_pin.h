// CSourcePin: an output pin of CSourceFilter. It delivers through an output queue of its own (a
// thread only when the downstream Receive can block), made when the filter pauses.
#pragma once

#include "dshow/queued_output_pin.h"

class CSourceFilter;

class CSourcePin : public CQueuedOutputPin {
 public:
  CSourcePin(CSourceFilter* filter, HRESULT* phr, LPCWSTR pinName);
  ~CSourcePin() override;

  // Only the pin's own type.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // The one type of the pin; E_UNEXPECTED unless a derived pin says otherwise.
  virtual HRESULT GetMediaType(CMediaType* pmt);
  // The pin's number in the filter, from 1.
  STDMETHODIMP QueryId(LPWSTR* id) override;

 protected:
  CSourceFilter* m_pSourceFilter;
};
