#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

class CBaseFilter;
class CBasePin;

// Enumerates a filter's pins from a snapshot taken under the filter lock; answers
// VFW_E_ENUM_OUT_OF_SYNC once the filter's pin version moves, until Reset.
class CEnumPins : public IEnumPins {
 public:
  CEnumPins(CBaseFilter* filter, const CEnumPins* source);
  virtual ~CEnumPins();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;

 private:
  void TakeSnapshot();
  void DropSnapshot();
  bool AreWeOutOfSync() const;

  volatile LONG m_cRef = 0;
  CBaseFilter* m_pFilter;  // one reference
  LONG m_Version = 0;
  size_t m_Position = 0;
  std::vector<CBasePin*> m_Pins;  // one reference each
};
