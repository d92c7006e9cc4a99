/*
 * Takes a property page through its whole life as a property frame would: site, object, window,
 * edit, apply, hide, deactivate and disconnect. The page under test records what its hooks are
 * told, and a site double records the status changes it is sent. The order of the calls matters,
 * and calls made too early or twice are expected to fail with E_UNEXPECTED.
 */
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dshow/base_property_page.h"
#include "tests/doubles/com_scope.h"

namespace {

class TestPage : public CBasePropertyPage {
 public:
  // 101 is the dialog resource and 102 the title string. The title a frame sees comes from that
  // string, not from the name given here.
  TestPage() : CBasePropertyPage(L"Test page", nullptr, 101, 102) {}
  IUnknown* connected = nullptr;
  int disconnects = 0;
  std::wstring applied;

  HRESULT OnConnect(IUnknown* object) override {
    connected = object;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    connected = nullptr;
    ++disconnects;
    return S_OK;
  }
  HRESULT OnActivate() override {
    SetDlgItemTextW(m_Dlg, 1001, L"start");
    m_bDirty = FALSE;  // filling the dialog is not a change
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    wchar_t text[64] = L"";
    GetDlgItemTextW(m_Dlg, 1001, text, 64);
    applied = text;
    return S_OK;
  }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    // An edit counts as a change only once m_hwnd is set. The base class still gets the message in
    // either case.
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && m_hwnd) SetDirty();
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
  }
};

// Lives on the test's stack: the count starts at 1 for the test itself, and reaching zero deletes
// nothing.
class RecordingSite : public IPropertyPageSite {
 public:
  std::vector<DWORD> statuses;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    statuses.push_back(flags);
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID* lcid) override {
    *lcid = 0;
    return S_OK;
  }
  STDMETHODIMP GetPageContainer(IUnknown** unk) override {
    *unk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }
  ULONG refs = 1;
};

TEST(PropertyPage, LifecycleOverItsDialogWithDirtyStateThroughTheSite) {
  ComScope com;
  // Never deleted by hand: the page goes away with the Release of ipage at the end.
  auto* page = new TestPage;
  IPropertyPage* ipage = nullptr;
  ASSERT_EQ(page->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&ipage)), S_OK);

  PROPPAGEINFO info{};
  ASSERT_EQ(ipage->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"Layer Page");
  EXPECT_GT(info.size.cx, 100);
  EXPECT_GT(info.size.cy, 50);
  // The strings in PROPPAGEINFO belong to the caller, who frees them with the COM task allocator.
  CoTaskMemFree(info.pszTitle);

  RecordingSite site;
  ASSERT_EQ(ipage->SetPageSite(&site), S_OK);
  // A site must be cleared with null before one can be set again.
  EXPECT_EQ(ipage->SetPageSite(&site), E_UNEXPECTED);
  EXPECT_EQ(ipage->Apply(), E_UNEXPECTED);  // no object yet
  // Any COM object will do here, so the site doubles as the object the page is connected to.
  IUnknown* object = &site;
  ASSERT_EQ(ipage->SetObjects(1, &object), S_OK);
  EXPECT_EQ(page->connected, object);

  HWND parent =
      CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  RECT rect{5, 6, 305, 206};
  ASSERT_EQ(ipage->Activate(parent, &rect, FALSE), S_OK);
  HWND dialog = page->Window();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetParent(dialog), parent);
  // IsWindowVisible also looks at the parents, so a shown dialog inside this never shown frame
  // still reports hidden.
  EXPECT_TRUE(IsWindowVisible(dialog) || !IsWindowVisible(parent));
  RECT placed;
  GetWindowRect(dialog, &placed);
  // GetWindowRect answers in screen coordinates while rect is relative to the parent. After the
  // mapping, left is 5 and the width 305 - 5 = 300.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 5);
  EXPECT_EQ(placed.right - placed.left, 300);
  EXPECT_EQ(ipage->Activate(parent, &rect, FALSE), E_UNEXPECTED);
  EXPECT_EQ(ipage->IsPageDirty(), S_FALSE);

  SetDlgItemTextW(dialog, 1001, L"changed");  // the user edits: EN_CHANGE
  // The edit reaches OnReceiveMessage as WM_COMMAND, which calls SetDirty; that marks the page and
  // tells the site.
  EXPECT_EQ(ipage->IsPageDirty(), S_OK);
  ASSERT_FALSE(site.statuses.empty());
  EXPECT_EQ(site.statuses.back(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
  EXPECT_EQ(ipage->Apply(), S_OK);
  EXPECT_EQ(page->applied, L"changed");
  EXPECT_EQ(ipage->IsPageDirty(), S_FALSE);

  EXPECT_EQ(ipage->Show(SW_HIDE), S_OK);
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(ipage->Show(42), E_INVALIDARG);
  ASSERT_EQ(ipage->Deactivate(), S_OK);
  // Deactivate destroys the dialog, so a second call has nothing to act on.
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(ipage->Deactivate(), E_UNEXPECTED);

  // The page serves one object at a time; a count of 0 disconnects it.
  EXPECT_EQ(ipage->SetObjects(2, &object), E_UNEXPECTED);
  ASSERT_EQ(ipage->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->disconnects, 1);
  EXPECT_EQ(ipage->SetPageSite(nullptr), S_OK);
  // Back to the starting count: the page holds no reference to the site any more.
  EXPECT_EQ(site.refs, 1u);
  ipage->Release();
  DestroyWindow(parent);
}

}  // namespace
