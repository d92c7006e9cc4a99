// A renderer whose input pin takes the analog copy-protection property through IKsPropertySet,
// as video renderers and outputs do; it records every level it is given, or refuses them all.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <mutex>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/sdk/bda_guids.h"

class CCopyProtectionSink : public CBaseFilter {
 public:
  class Pin : public CBaseInputPin, public IKsPropertySet {
   public:
    Pin(CCopyProtectionSink* sink, HRESULT* phr)
        : CBaseInputPin(TEXT("copy-protection sink pin"), sink, &sink->m_Lock, phr, L"In"), m_pSink(sink) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
      return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    STDMETHODIMP Receive(IMediaSample* sample) override { return CBaseInputPin::Receive(sample); }
    STDMETHODIMP Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size) override {
      if (set != AM_KSPROPSETID_CopyProt || id != AM_PROPERTY_COPY_MACROVISION || size != 4)
        return E_PROP_ID_UNSUPPORTED;
      if (m_pSink->refuse) return E_FAIL;
      std::lock_guard<std::mutex> guard(m_pSink->m_LevelLock);
      m_pSink->levels.push_back(*static_cast<DWORD*>(data));
      return S_OK;
    }
    STDMETHODIMP Get(REFGUID, DWORD, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
      if (set != AM_KSPROPSETID_CopyProt || id != AM_PROPERTY_COPY_MACROVISION) return E_PROP_ID_UNSUPPORTED;
      *support = KSPROPERTY_SUPPORT_SET;
      return S_OK;
    }

   private:
    CCopyProtectionSink* m_pSink;
  };

  CCopyProtectionSink()
      : CBaseFilter(TEXT("copy-protection sink"), nullptr, &m_Lock, CLSID_NULL), m_Pin(this, nullptr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
  std::vector<DWORD> Levels() {
    std::lock_guard<std::mutex> guard(m_LevelLock);
    return levels;
  }

  CCritSec m_Lock;
  std::mutex m_LevelLock;
  std::vector<DWORD> levels;
  // Says the property can be set, and then refuses every level (a renderer that fails it).
  bool refuse = false;
  Pin m_Pin;
};
