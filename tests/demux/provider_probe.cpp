/*
 * Builds a COM aggregate in which the probe is the outer object and holds the provider through its
 * non-delegating IUnknown. Queries other than IUnknown go to the provider, while the probe's own
 * count decides when both go.
 */
#include "provider_probe.h"

#include <new>

CProviderProbe* CProviderProbe::Create(LifetimeFlagPtr flag) {
  auto* probe = new (std::nothrow) CProviderProbe(std::move(flag));
  if (!probe) return nullptr;
  HRESULT hr = E_FAIL;
  CUnknown* inner = CNetworkProvider::CreateInstance(probe, &hr);
  if (!inner || FAILED(hr)) {
    probe->Release();
    return nullptr;
  }
  // A delegating AddRef would count on the probe itself, and the probe could then never reach
  // zero.
  inner->NonDelegatingAddRef();
  probe->m_pProvider = static_cast<CNetworkProvider*>(inner);
  return probe;
}

CProviderProbe::~CProviderProbe() {
  m_cRef = 1u << 30;  // the inner object may pass through our AddRef/Release while it goes
  if (m_pProvider) m_pProvider->NonDelegatingRelease();
  if (m_Flag) m_Flag->destroyed = true;
}

STDMETHODIMP CProviderProbe::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  if (riid == IID_IBDA_NetworkProvider && onProviderQuery) onProviderQuery();
  return m_pProvider->NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CProviderProbe::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CProviderProbe::Release() {
  ULONG left = --m_cRef;
  if (left == 0) delete this;
  return left;
}
