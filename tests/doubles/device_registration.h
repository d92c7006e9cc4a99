// A BDA device's registration with a network provider, held the way a device driver holds it:
// the provider (one reference) and the context it handed back, given back on Unregister.
#pragma once

#include <windows.h>
#include <bdaiface.h>

class CDeviceRegistration {
 public:
  CDeviceRegistration() = default;
  ~CDeviceRegistration() { Unregister(); }
  CDeviceRegistration(const CDeviceRegistration&) = delete;
  CDeviceRegistration& operator=(const CDeviceRegistration&) = delete;

  // Gives up an earlier registration first; keeps the provider unless it refused.
  HRESULT Register(IBDA_NetworkProvider* provider, IUnknown* device);
  // S_FALSE when nothing was registered.
  HRESULT Unregister();
  bool Registered() const { return m_pProvider != nullptr; }
  ULONG Context() const { return m_Context; }

 private:
  IBDA_NetworkProvider* m_pProvider = nullptr;
  ULONG m_Context = 0;
};

class CTunerDoubleState;

// What the tuner and receiver doubles do as their input connects and disconnects: register with
// the nearest provider upstream of the peer, and give the registration up, each in the log
// ("NetworkProvider.RegisterDeviceFilter 0x00000000 context 1").
void RegisterUpstream(CDeviceRegistration& registration, IPin* peer, IUnknown* device, CTunerDoubleState& log);
void UnregisterLogged(CDeviceRegistration& registration, CTunerDoubleState& log);

// The nearest network provider upstream of a pin's peer: the filter behind it, or one further
// up through the first connected input pin of each filter (one reference), or null.
IBDA_NetworkProvider* FindUpstreamNetworkProvider(IPin* peer);
