// A property page on a dialog template: the parts of IPropertyPage every page shares. The
// base-class layer has no property page yet; this one serves the caption filter's page.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "dshow/unknown.h"

// Combines COM identity from CUnknown with the IPropertyPage methods a host calls, and leaves the
// page's own work to protected virtual hooks. The hooks do nothing by default and report success,
// so a derived page overrides just those it needs. The window, the site pointer and the dirty flag
// are protected state shared with the derived page.
class CPageBase : public CUnknown, public IPropertyPage {
 public:
  CPageBase(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId);
  ~CPageBase() override;

  // Supplies the IUnknown methods that both bases need, forwarding them to the outer object when
  // the page is aggregated.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT cmdShow) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override;
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR helpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* msg) override;

  HWND Window() const { return m_hwnd; }

 protected:
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  virtual INT_PTR OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

  // Sets the flag alone; the page site is not told from here.
  void SetDirty() { m_bDirty = TRUE; }

  HWND m_hwnd = nullptr;
  IPropertyPageSite* m_pPageSite = nullptr;
  BOOL m_bDirty = FALSE;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  int m_DialogId;
  int m_TitleId;
  bool m_bObjectSet = false;
};
