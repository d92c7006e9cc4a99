#pragma once
#include <windows.h>
#include <strmif.h>

#include "dshow/enum_base.h"

class CBasePin;

// Enumerates a pin's preferred types through GetMediaType(position); answers
// VFW_E_ENUM_OUT_OF_SYNC once the pin's type version moves, until Reset.
class CEnumMediaTypes : public CEnumBase<IEnumMediaTypes, &IID_IEnumMediaTypes, CEnumMediaTypes> {
 public:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* source);
  ~CEnumMediaTypes() override;

  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;

  CBasePin* Owner() const { return m_pPin; }
  bool AreWeOutOfSync() const;

 private:
  CBasePin* m_pPin;  // one reference
  LONG m_Version = 0;
  int m_Position = 0;
};
