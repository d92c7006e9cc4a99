/*
 * Runs a property page between its site and its dialog: SetObjects attaches the object, Activate
 * creates the window and Deactivate destroys it. DialogProc finds the page through the window's
 * user data and passes messages to OnReceiveMessage. A non-null m_hwnd marks the page as active,
 * and Activate, Deactivate, Show and Move test it. SetDirty and Apply share m_bDirty, and Apply
 * needs both a site and an attached object.
 */
#include "dshow/base_property_page.h"

#include <cstring>
#include <cwchar>

#include "dshow/module_handle.h"

CBasePropertyPage::CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_DialogId(dialogId), m_TitleId(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
  // The derived part is already gone here, so messages sent by DestroyWindow reach the base
  // OnReceiveMessage and not an override.
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    // A site must be cleared with null before another is set; overwriting it would lose the
    // reference held on the old one.
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    site->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

SIZE CBasePropertyPage::DialogSize() {
  SIZE size{0, 0};
  // The template's size in pixels is what a created (hidden) dialog measures.
  HWND probe = CreateDialogParamW(
      LayerModuleHandle(), MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(),
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  if (probe) {
    RECT rect;
    GetWindowRect(probe, &rect);
    size.cx = rect.right - rect.left;
    size.cy = rect.bottom - rect.top;
    DestroyWindow(probe);
  }
  return size;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[256] = L"";
  LoadStringW(LayerModuleHandle(), static_cast<UINT>(m_TitleId), title, 256);
  // Counts the terminator: a title of 5 characters takes (5 + 1) * 2 = 12 bytes. A title that
  // fails to load stays empty and still gets a 2-byte string.
  size_t bytes = (std::wcslen(title) + 1) * sizeof(WCHAR);
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!info->pszTitle) return E_OUTOFMEMORY;
  std::memcpy(info->pszTitle, title, bytes);
  info->size = DialogSize();
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    if (m_bObjectSet) {
      // A new object replaces the old one.
      m_bObjectSet = FALSE;
      OnDisconnect();
    }
    HRESULT hr = OnConnect(objects[0]);
    if (FAILED(hr)) return hr;
    m_bObjectSet = TRUE;
    m_bDirty = FALSE;
    return S_OK;
  }
  if (count == 0) {
    if (m_bObjectSet) {
      m_bObjectSet = FALSE;
      return OnDisconnect();
    }
    return S_OK;
  }
  return E_UNEXPECTED;  // one object per page
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page = nullptr;
  // Messages that arrive before WM_INITDIALOG find no page pointer and get FALSE. m_hwnd is set
  // here already, because OnReceiveMessage may need it before CreateDialogParamW returns to
  // Activate.
  if (msg == WM_INITDIALOG) {
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    if (page) page->m_hwnd = page->m_Dlg = hwnd;
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  if (!page) return FALSE;
  return page->OnReceiveMessage(hwnd, msg, wParam, lParam);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT msg, WPARAM, LPARAM) {
  // The page is a child of the frame: it must not take the frame's focus handling.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;
  HWND hwnd = CreateDialogParamW(LayerModuleHandle(), MAKEINTRESOURCEW(m_DialogId), parent, DialogProc,
                                 reinterpret_cast<LPARAM>(this));
  if (!hwnd) return E_OUTOFMEMORY;
  m_hwnd = m_Dlg = hwnd;
  // The hook can fill the controls before Move and Show; if it fails, the page is inactive again
  // and can be activated later.
  HRESULT hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(hwnd);
    m_hwnd = m_Dlg = nullptr;
    return hr;
  }
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  // Runs while the controls still exist, so the hook can read them; the window is destroyed even
  // if the hook fails.
  HRESULT hr = OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = m_Dlg = nullptr;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT cmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL && cmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<int>(cmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  // After a failure the page stays dirty, so the next Apply tries again.
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

void CBasePropertyPage::SetDirty() {
  // Set before the site is told, because the site may call IsPageDirty or Apply from inside
  // OnStatusChange.
  m_bDirty = TRUE;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
