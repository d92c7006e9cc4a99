/*
 * Routes what arrives at the pin to the renderer that owns the logic. Streaming calls go straight
 * to it, and it reaches the base pin's versions through the Base methods in the header. Connection
 * steps run in both classes, and a failure in the first skips the second.
 */
#include "dshow/renderer_input_pin.h"

#include "dshow/base_renderer.h"

// The renderer serves as the pin's filter and lends its state lock, so it must not be null.
CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* phr, LPCWSTR pinName)
    : CBaseInputPin(L"Renderer input pin", renderer, renderer->pStateLock(), phr, pinName), m_pRenderer(renderer) {}

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* sample) { return m_pRenderer->Receive(sample); }
STDMETHODIMP CRendererInputPin::EndOfStream() { return m_pRenderer->EndOfStream(); }
STDMETHODIMP CRendererInputPin::BeginFlush() { return m_pRenderer->BeginFlush(); }
STDMETHODIMP CRendererInputPin::EndFlush() { return m_pRenderer->EndFlush(); }
HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  return m_pRenderer->CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::BreakConnect() {
  // The reverse of CompleteConnect: the renderer lets go first, and if it fails the base pin's
  // step is not run.
  HRESULT hr = m_pRenderer->BreakConnect();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active() { return CBaseInputPin::Active(); }
HRESULT CRendererInputPin::Inactive() { return CBaseInputPin::Inactive(); }
