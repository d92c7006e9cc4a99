#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "dshow/enum_base.h"

class CBaseFilter;
class CBasePin;

// Enumerates a filter's pins from a snapshot taken under the filter lock; answers
// VFW_E_ENUM_OUT_OF_SYNC once the filter's pin version moves, until Reset.
class CEnumPins : public CEnumBase<IEnumPins, &IID_IEnumPins, CEnumPins> {
 public:
  CEnumPins(CBaseFilter* filter, const CEnumPins* source);
  ~CEnumPins() override;

  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;

  CBaseFilter* Owner() const { return m_pFilter; }
  bool AreWeOutOfSync() const;

 private:
  void TakeSnapshot();
  void DropSnapshot();

  CBaseFilter* m_pFilter;  // one reference
  LONG m_Version = 0;
  size_t m_Position = 0;
  std::vector<CBasePin*> m_Pins;  // one reference each
};
