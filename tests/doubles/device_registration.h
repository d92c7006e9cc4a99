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

// The nearest network provider upstream of a pin's peer: the filter behind it, or one further
// up through the first connected input pin of each filter (one reference), or null.
IBDA_NetworkProvider* FindUpstreamNetworkProvider(IPin* peer);
