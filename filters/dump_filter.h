// CDumpFilter: the DirectShow filter of the stream sink, aggregated by CDump.
#pragma once

#include "dshow/base_filter.h"

class CDump;

class CDumpFilter : public CBaseFilter {
 public:
  CDumpFilter(CDump* dump, LPUNKNOWN owner, CCritSec* lock, HRESULT* phr);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Pause() override;

 private:
  CDump* m_pDump;
};
