#pragma once
#include "dshow/base_filter.h"

class CSourceStream;

// A push source: a filter whose output pins each stream from a worker thread of their own.
// The pins add themselves on construction and the filter deletes them.
class CSource : public CBaseFilter {
 public:
  CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr = nullptr);
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  HRESULT AddPin(CSourceStream* pin);
  HRESULT RemovePin(CSourceStream* pin);
  int FindPinNumber(IPin* pin);
  CCritSec* pStateLock() { return &m_cStateLock; }

 protected:
  int m_iPins = 0;
  CSourceStream** m_paStreams = nullptr;
  CCritSec m_cStateLock;  // the filter lock
};
