#pragma once
#include <windows.h>
#include <strmif.h>

class CBasePin;

// Enumerates a pin's preferred types through GetMediaType(position); answers
// VFW_E_ENUM_OUT_OF_SYNC once the pin's type version moves, until Reset.
class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* source);
  virtual ~CEnumMediaTypes();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool AreWeOutOfSync() const;

  volatile LONG m_cRef = 0;
  CBasePin* m_pPin;  // one reference
  LONG m_Version = 0;
  int m_Position = 0;
};
