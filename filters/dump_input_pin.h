// CDumpInputPin ("Input"): takes any media type and writes every sample to the sink's file. It
// never blocks, so an upstream tee delivers to it on its own thread.
#pragma once

#include "dshow/rendered_input_pin.h"

class CDump;

class CDumpInputPin : public CRenderedInputPin {
 public:
  CDumpInputPin(CDump* dump, CBaseFilter* filter, CCritSec* lock, CCritSec* receiveLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

 private:
  CDump* m_pDump;
  CCritSec* m_pReceiveLock;
};
