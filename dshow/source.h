#pragma once
#include "dshow/base_filter.h"
#include "dshow/pin_array.h"

class CSourceStream;

// A push source: a filter whose output pins each stream from a worker thread of their own.
// The pins add themselves on construction and the filter deletes them.
//
// State changes are serialised by a lock of their own and hold the filter lock only to change
// the state: a pin starts and stops its worker without it, so a worker may take the filter lock
// (in FillBuffer, say) without ever deadlocking against a Stop that waits for it.
class CSource : public CBaseFilter {
 public:
  CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr = nullptr);
  ~CSource() override;

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  HRESULT AddPin(CSourceStream* pin);
  HRESULT RemovePin(CSourceStream* pin);
  int FindPinNumber(IPin* pin);
  CCritSec* pStateLock() { return &m_cStateLock; }

 protected:
  CPinArray<CSourceStream> m_Pins;
  CCritSec m_cStateLock;   // the filter lock
  CCritSec m_StateChange;  // one state change at a time; taken before the filter lock
};
