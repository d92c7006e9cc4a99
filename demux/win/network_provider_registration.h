// The demultiplexer's registration with its graph's BDA network provider, which answers it by
// creating and mapping the output pins.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <bdaiface.h>

#include <mutex>

class NetworkProviderRegistration {
 public:
  // demux: the filter's own IUnknown (not referenced).
  explicit NetworkProviderRegistration(IUnknown* demux) : demux_(demux) {}
  ~NetworkProviderRegistration() { Unregister(); }
  NetworkProviderRegistration(const NetworkProviderRegistration&) = delete;
  NetworkProviderRegistration& operator=(const NetworkProviderRegistration&) = delete;

  // Finds the first filter of the graph with IBDA_NetworkProvider and registers with it; an
  // earlier registration is given up first. Silent on failure. The caller holds no filter lock:
  // the provider takes its own lock and calls back into the filter.
  void Register(IFilterGraph* graph);
  void Unregister();
  bool Registered();
  ULONG Context() const { return context_; }

 private:
  IUnknown* demux_;
  std::mutex lock_;  // the provider pointer and the context
  ULONG context_ = 0;
  IBDA_NetworkProvider* provider_ = nullptr;
};
