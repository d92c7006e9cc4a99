// The application's network provider (CNetworkProvider), aggregated by an outer object that only
// watches: it runs a hook whenever someone asks the provider for IBDA_NetworkProvider (the
// demultiplexer's registration does, from its own thread, just before it registers) and sets a
// lifetime flag when the provider is destroyed. Everything else is the provider's own.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>

#include "filters/network_provider.h"
#include "tests/doubles/lifetime_flag.h"

class CProviderProbe final : public IUnknown {
 public:
  static CProviderProbe* Create(LifetimeFlagPtr flag = nullptr);  // with one reference, or null
  CProviderProbe(const CProviderProbe&) = delete;
  CProviderProbe& operator=(const CProviderProbe&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  template <typename Interface>
  Microsoft::WRL::ComPtr<Interface> As() {
    Microsoft::WRL::ComPtr<Interface> result;
    QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
  }
  CNetworkProvider* Impl() const { return m_pProvider; }

  // Set before the provider is shared with other threads.
  std::function<void()> onProviderQuery;

 private:
  explicit CProviderProbe(LifetimeFlagPtr flag) : m_Flag(std::move(flag)) {}
  ~CProviderProbe();

  std::atomic<ULONG> m_cRef{1};
  CNetworkProvider* m_pProvider = nullptr;  // the inner object: one non-delegating reference
  LifetimeFlagPtr m_Flag;
};
