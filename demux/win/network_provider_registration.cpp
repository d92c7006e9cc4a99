/*
 * Walks the graph's filters until one exposes IBDA_NetworkProvider, registers the demultiplexer
 * with it, and keeps the interface reference and context for unregistering later. The mutex covers
 * the stored pair; calls into the provider are made outside it.
 */
#include "demux/win/network_provider_registration.h"

void NetworkProviderRegistration::Register(IFilterGraph* graph) {
  Unregister();
  if (!graph) return;
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters)) || !filters) return;
  IBaseFilter* filter = nullptr;
  IBDA_NetworkProvider* provider = nullptr;
  while (!provider && filters->Next(1, &filter, nullptr) == S_OK) {
    if (FAILED(filter->QueryInterface(IID_IBDA_NetworkProvider, reinterpret_cast<void**>(&provider))))
      provider = nullptr;
    filter->Release();
  }
  filters->Release();
  if (!provider) return;
  ULONG context = 0;
  // Called without our locks: the provider may create and map our pins from inside.
  HRESULT hr = provider->RegisterDeviceFilter(demux_, &context);
  std::lock_guard<std::mutex> guard(lock_);
  context_ = context;
  if (FAILED(hr)) {
    provider->Release();
    return;
  }
  provider_ = provider;
}

void NetworkProviderRegistration::Unregister() {
  IBDA_NetworkProvider* provider;
  ULONG context;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The pair is taken out and cleared under the lock, so a repeated call finds null and the
    // reference is released once.
    provider = provider_;
    context = context_;
    provider_ = nullptr;
    context_ = 0;
  }
  if (!provider) return;
  provider->UnRegisterDeviceFilter(context);
  provider->Release();
}

bool NetworkProviderRegistration::Registered() {
  std::lock_guard<std::mutex> guard(lock_);
  return provider_ != nullptr;
}
