// Stands in for the application's network provider where the demultiplexer registers: a
// pinless filter with IBDA_NetworkProvider that answers the registration as the real one does,
// creating pins "1" (sections), "2" (MPEG-2 video) and "3" (AC-3) and mapping PIDs on them, and
// that keeps the demultiplexer until it is unregistered. Tune maps under the provider's own
// lock, as the graph thread's tunes do.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <bdaiface.h>

#include <atomic>
#include <functional>

#include "dshow/base_filter.h"
#include "tests/doubles/lifetime_flag.h"

class CProviderDouble : public CBaseFilter, public IBDA_NetworkProvider {
 public:
  static CProviderDouble* Create(LifetimeFlagPtr flag = nullptr);  // with one reference
  ~CProviderDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }

  STDMETHODIMP PutSignalSource(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetSignalSource(ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNetworkType(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP PutTuningSpace(REFGUID) override { return E_NOTIMPL; }
  STDMETHODIMP GetTuningSpace(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterDeviceFilter(IUnknown* filter, ULONG* context) override;
  STDMETHODIMP UnRegisterDeviceFilter(ULONG context) override;

  // A tune: under the provider's lock, maps the video and audio PIDs again.
  HRESULT Tune();
  bool Registered();

  ULONG videoPid = 0x100;
  ULONG audioPid = 0x101;
  ULONG sectionPids[2] = {0x0000, 0x1000};
  HRESULT refuse = S_OK;             // what a registration answers
  std::function<void()> onRegister;  // runs first inside each registration
  std::atomic<int> registrations{0};
  std::atomic<int> unregistrations{0};

 private:
  explicit CProviderDouble(LifetimeFlagPtr flag);
  CCritSec m_Lock;
  IMpeg2Demultiplexer* m_pDemux = nullptr;  // one reference while registered
  LifetimeFlagPtr m_Flag;
};
