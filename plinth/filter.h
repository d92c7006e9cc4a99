// The caption filter: MPEG-2 video elementary stream in, EIA-608 byte pairs out.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "dshow/base_filter.h"
#include "dshow/crit_sec.h"
#include "plinth/iplinth.h"

// Forward declarations are enough, since only pointers to the pins are held here. Code that calls
// through them includes the pin headers.
class CInputPin;
class COutputPin;

class CFilter : public CBaseFilter, public ISpecifyPropertyPages, public IPlinth {
 public:
  // The only way to make a filter, as the constructor is private.
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CFilter() override;

  // Supplies the IUnknown methods, which go to the outer object when the filter is aggregated.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  LPAMOVIESETUP_FILTER GetSetupData() override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;
  // IPlinth
  STDMETHODIMP GetParams(INT32* params) override;
  STDMETHODIMP SetParams(INT64 params) override;
  STDMETHODIMP SetPage(HWND window, IUnknown* page) override;

  CInputPin* InputPin() const { return m_pInput; }
  COutputPin* OutputPin() const { return m_pOutput; }
  // Both pins are constructed with this same lock, so state changes on either one exclude each
  // other.
  CCritSec* FilterLock() { return &m_Lock; }

 private:
  CFilter(LPUNKNOWN outer, HRESULT* phr);

  CCritSec m_Lock;
  HWND m_hPageWindow = nullptr;  // as last handed to SetPage; nothing reads them
  IUnknown* m_pPage = nullptr;
  // Owned: created in the constructor, deleted in the destructor, and null if construction stopped
  // early.
  CInputPin* m_pInput = nullptr;
  COutputPin* m_pOutput = nullptr;
};

extern const AMOVIESETUP_FILTER g_PlinthSetup;
