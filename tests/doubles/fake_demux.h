// Stands in for the demultiplexer where only its pins' names matter: a filter with one output
// pin named "1" (the table sections pin).
#pragma once

#include <windows.h>

#include "dshow/base_filter.h"
#include "dshow/base_pin.h"

class CFakeDemux : public CBaseFilter {
 public:
  static CFakeDemux* Create();  // with one reference
  ~CFakeDemux() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

 private:
  class Pin : public CBasePin {
   public:
    Pin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
        : CBasePin(TEXT("fake demux pin"), filter, lock, phr, L"1", PINDIR_OUTPUT) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
  };
  CFakeDemux();
  CCritSec m_Lock;
  Pin* m_pPin = nullptr;
};
