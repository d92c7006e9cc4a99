/*
 * Implements the common part of a COM property page around a dialog resource, leaving the contents
 * to the On... hooks of derived classes. The host sets a site and an object, then activates the
 * page, which creates the dialog; window messages find their way back to the page object through a
 * pointer stored in the window. A non-null m_hwnd means the page is active, and most calls are
 * refused in the wrong state.
 */
#include "plinth/page_base.h"

#include <cstring>
#include <cwchar>

#include "dshow/module_handle.h"

CPageBase::CPageBase(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_DialogId(dialogId), m_TitleId(titleId) {}

CPageBase::~CPageBase() {
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CPageBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CPageBase::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    // A site cannot be replaced directly: the host must pass null first, which releases the old
    // one. Passing null with no site set is refused too.
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

INT_PTR CALLBACK CPageBase::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CPageBase* page;
  // WM_INITDIALOG carries the page pointer given to CreateDialogParamW. m_hwnd is set here
  // already, because handlers run before that call returns.
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    page = reinterpret_cast<CPageBase*>(lParam);
    if (page) page->m_hwnd = hwnd;
  } else {
    page = reinterpret_cast<CPageBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Null for messages that arrive before WM_INITDIALOG and for the hidden dialog in GetPageInfo,
  // which is created with 0. Returning 0 leaves them to default handling.
  if (!page) return 0;
  return page->OnReceiveMessage(hwnd, message, wParam, lParam);
}

STDMETHODIMP CPageBase::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  // Needs an object from SetObjects and no dialog yet; a second Activate without Deactivate is
  // refused.
  if (!m_bObjectSet || m_hwnd) return E_UNEXPECTED;
  HWND hwnd = CreateDialogParamW(LayerModuleHandle(), MAKEINTRESOURCEW(m_DialogId), parent, DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  if (!hwnd) return E_OUTOFMEMORY;
  m_hwnd = hwnd;
  // Runs while the dialog exists but before Show, so a derived page can fill its controls first.
  OnActivate();
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CPageBase::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  // Called before the window goes, so the derived page can still read its controls.
  OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  return S_OK;
}

STDMETHODIMP CPageBase::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[128] = L"";
  LoadStringW(LayerModuleHandle(), UINT(m_TitleId), title, 128);
  // Counts the terminator: a title of 5 characters takes 12 bytes. If the string cannot be loaded,
  // the title is empty and 2 bytes are copied.
  size_t bytes = (std::wcslen(title) + 1) * sizeof(WCHAR);
  // COM task memory, because the caller frees the title with CoTaskMemFree.
  LPOLESTR copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, title, bytes);
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = copy;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  // The page's size is its dialog's, measured on a hidden instance.
  info->size = {0, 0};
  HWND probe = CreateDialogParamW(LayerModuleHandle(), MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(),
                                  DialogProc, 0);
  // If the hidden dialog cannot be created, the size stays 0 by 0 and the call still succeeds.
  if (probe) {
    RECT r;
    GetWindowRect(probe, &r);
    info->size = {r.right - r.left, r.bottom - r.top};
    DestroyWindow(probe);
  }
  return S_OK;
}

// One object connects the page and zero disconnects it; editing several objects at once is not
// supported.
STDMETHODIMP CPageBase::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    m_bObjectSet = true;
    return OnConnect(objects[0]);
  }
  if (count == 0) {
    m_bObjectSet = false;
    return OnDisconnect();
  }
  return E_UNEXPECTED;
}

STDMETHODIMP CPageBase::Show(UINT cmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  ShowWindow(m_hwnd, int(cmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CPageBase::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  // MoveWindow wants a width and height, not corners: left 10, right 310 gives a width of 300.
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CPageBase::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CPageBase::Apply() {
  if (!m_bObjectSet) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  // The flag is cleared only on success, so after a failed apply the page still counts as changed
  // and Apply can be called again.
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

// E_NOTIMPL tells the host that the page has no help of its own.
STDMETHODIMP CPageBase::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP CPageBase::TranslateAccelerator(MSG*) { return E_NOTIMPL; }
