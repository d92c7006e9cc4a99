/*
 * Finds the network provider upstream of a pin, registers a device with it and later withdraws
 * that registration. The registration object holds a provider reference and the context for
 * UnRegisterDeviceFilter; a null provider means nothing is registered. The two logging helpers
 * wrap this for the tuner doubles.
 */
#include "tests/doubles/device_registration.h"

#include "tests/doubles/tuner_double_state.h"

HRESULT CDeviceRegistration::Register(IBDA_NetworkProvider* provider, IUnknown* device) {
  if (!provider || !device) return E_POINTER;
  // Dropping the old registration first means at most one is held at a time.
  Unregister();
  m_Context = 0;
  HRESULT hr = provider->RegisterDeviceFilter(device, &m_Context);
  if (SUCCEEDED(hr)) {
    m_pProvider = provider;
    m_pProvider->AddRef();
  }
  return hr;
}

HRESULT CDeviceRegistration::Unregister() {
  if (!m_pProvider) return S_FALSE;
  // The reference is given up even if this call fails, so a second Unregister returns S_FALSE.
  HRESULT hr = m_pProvider->UnRegisterDeviceFilter(m_Context);
  m_pProvider->Release();
  m_pProvider = nullptr;
  return hr;
}

namespace {

// The pin connected to the first connected input pin of a filter (one reference), or null.
IPin* FirstInputPeer(IBaseFilter* filter) {
  IPin* peer = nullptr;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  while (!peer && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction{};
    // An unconnected input pin is passed over and the search goes on to the next pin.
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT && FAILED(pin->ConnectedTo(&peer)))
      peer = nullptr;
    pin->Release();
  }
  pins->Release();
  return peer;
}

}  // namespace

IBDA_NetworkProvider* FindUpstreamNetworkProvider(IPin* peer) {
  if (!peer) return nullptr;
  // The extra reference lets the loop release every peer alike while the caller keeps its own.
  peer->AddRef();
  IBDA_NetworkProvider* provider = nullptr;
  // The limit of eight filters ends the walk even if the connections form a circle.
  for (int depth = 0; peer && !provider && depth < 8; ++depth) {
    PIN_INFO info{};
    HRESULT hr = peer->QueryPinInfo(&info);
    peer->Release();
    peer = nullptr;
    if (FAILED(hr) || !info.pFilter) break;
    if (FAILED(info.pFilter->QueryInterface(IID_IBDA_NetworkProvider, reinterpret_cast<void**>(&provider)))) {
      provider = nullptr;
      peer = FirstInputPeer(info.pFilter);
    }
    // QueryPinInfo added a reference to the filter, released here on both outcomes.
    info.pFilter->Release();
  }
  // Reached with a peer only when the depth limit stopped the walk.
  if (peer) peer->Release();
  return provider;
}

void RegisterUpstream(CDeviceRegistration& registration, IPin* peer, IUnknown* device, CTunerDoubleState& log) {
  IBDA_NetworkProvider* provider = FindUpstreamNetworkProvider(peer);
  if (!provider) return;
  HRESULT hr = registration.Register(provider, device);
  log.Log("NetworkProvider.RegisterDeviceFilter 0x%08lX context %lu", hr, registration.Context());
  // Releases the lookup's reference; a successful registration holds its own.
  provider->Release();
}

void UnregisterLogged(CDeviceRegistration& registration, CTunerDoubleState& log) {
  if (!registration.Registered()) return;
  // Read before unregistering, so the log shows the context that was withdrawn.
  const ULONG context = registration.Context();
  HRESULT hr = registration.Unregister();
  log.Log("NetworkProvider.UnRegisterDeviceFilter 0x%08lX context %lu", hr, context);
}
