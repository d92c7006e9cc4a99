#pragma once
#include "dshow/base_input_pin.h"

class CBaseRenderer;

// The input pin "In" of CBaseRenderer: it hands everything to the renderer.
class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, LPCWSTR pinName = L"In");

  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The base pin's own checks, for the renderer.
  HRESULT BaseReceive(IMediaSample* sample) { return CBaseInputPin::Receive(sample); }
  HRESULT BaseBeginFlush() { return CBaseInputPin::BeginFlush(); }
  HRESULT BaseEndFlush() { return CBaseInputPin::EndFlush(); }

 private:
  CBaseRenderer* m_pRenderer;
};
