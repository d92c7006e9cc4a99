// The caption filter's property page on a real window (Xvfb display), created from Plinth.dll.
#include <gtest/gtest.h>
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <strmif.h>
#include <uuids.h>

#include <string>

#include "plinth/iplinth.h"
#include "plinth/plinth_guids.h"
#include "tests/doubles/com_scope.h"

namespace {

// Takes the caption filter and its property page straight from the DLL's class factories and leads
// the page through the calls a property frame would make: page info, site, object, activation, an
// edit, apply and deactivation. A stub site counts the dirty reports, and the dialog's state is
// read back by control id. The order matters: site and object are set before Activate, and both
// are withdrawn before the final releases, since the site lives on the test's stack and the
// filter's last Release must return 0.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

HRESULT CreateFromDll(HMODULE dll, REFCLSID clsid, REFIID iid, void** out) {
  auto get = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  if (!get) return E_NOINTERFACE;
  IClassFactory* factory = nullptr;
  HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, out);
  factory->Release();
  return hr;
}

// Counts the page's status reports.
class CountingSite : public IPropertyPageSite {
 public:
  LONG dirty = 0;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: no Release can destroy this stack object, and QueryInterface can hand out the
  // pointer without counting it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    if (flags & PROPPAGESTATUS_DIRTY) ++dirty;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* id) override {
    *id = 0x409;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** unk) override {
    *unk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
};

std::wstring ItemText(HWND page, int id) {
  WCHAR text[64] = L"";
  GetDlgItemTextW(page, id, text, 64);
  return text;
}

TEST(PlinthPage, ShowsItsDialogAndTalksToTheFilter) {
  ComScope com;
  HMODULE dll = LoadLibraryW(Wide(QUILLON_PLINTH_DLL).c_str());
  ASSERT_NE(dll, nullptr);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CreateFromDll(dll, CLSID_TolvaneWorksPlinth, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  IPropertyPage* page = nullptr;
  ASSERT_EQ(CreateFromDll(dll, CLSID_TolvaneWorksPlinthProperties, IID_IPropertyPage, reinterpret_cast<void**>(&page)),
            S_OK);

  PROPPAGEINFO info{};
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.pszTitle), L"About");
  // The strict comparisons catch a size left in dialog units, which would be exactly 215 by 128.
  EXPECT_GT(info.size.cx, 215);  // 215 x 128 dialog units in pixels
  EXPECT_GT(info.size.cy, 128);
  CoTaskMemFree(info.pszTitle);

  // Anything without IPlinth is refused.
  IUnknown* notPlinth = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&notPlinth)),
            S_OK);
  EXPECT_EQ(page->SetObjects(1, &notPlinth), E_NOINTERFACE);
  notPlinth->Release();

  CountingSite site;
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  IUnknown* object = filter;
  ASSERT_EQ(page->SetObjects(1, &object), S_OK);

  // The parent has to be visible, because IsWindowVisible also looks at the ancestors: under a
  // hidden one the edits would seem hidden whatever the page did, and the label could not pass.
  HWND parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  RECT rect = {0, 0, 400, 300};
  ASSERT_EQ(page->Activate(parent, &rect, FALSE), S_OK);
  HWND dialog = GetWindow(parent, GW_CHILD);
  ASSERT_NE(dialog, nullptr);

  // GetParams writes nothing, so the page shows its own two values; the edits are hidden.
  EXPECT_EQ(ItemText(dialog, 1005), L"0");
  EXPECT_EQ(ItemText(dialog, 1006), L"0");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1005)));
  EXPECT_EQ(SendDlgItemMessageW(dialog, 1013, LB_GETCOUNT, 0, 0), 1);
  bool label = false;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[64];
    GetWindowTextW(child, text, 64);
    // Show is not called in this test, so a visible label also means that Activate left the dialog
    // itself visible.
    if (std::wstring(text) == L"Tolvane Works Plinth") label = IsWindowVisible(child) != FALSE;
  }
  EXPECT_TRUE(label);

  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  SetDlgItemTextW(dialog, 1005, L"42");  // sends WM_COMMAND (EN_CHANGE)
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1005, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1005)));
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  // No exact count: one change can be reported for the text being set and again for the message
  // sent by hand.
  EXPECT_GT(site.dirty, 0);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  DestroyWindow(parent);
  page->Release();
  // Zero needs the page to have let go of the filter, whether in SetObjects(0, nullptr) or in its
  // own destruction.
  EXPECT_EQ(filter->Release(), 0u);
}

}  // namespace
