// The caption filter's property page (dialog 101, "About").
#pragma once

#include "plinth/iplinth.h"
#include "dshow/base_property_page.h"

// A dialog page that edits two integers of a connected IPlinth object, built through
// CreateInstance because the constructor is private. The base page calls the protected overrides
// as the page is connected, shown, applied and hidden.
class CProperties : public CBasePropertyPage {
 public:
  static constexpr int kDialogId = 101;
  static constexpr int kTitleId = 1015;
  static constexpr int kParam1Edit = 1005;
  static constexpr int kParam2Edit = 1006;
  static constexpr int kList = 1013;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

 protected:
  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CProperties(LPUNKNOWN outer);
  void ReadParams();

  INT32 m_bInitialised = 0;
  // An owned reference, taken in OnConnect and released in OnDisconnect; null while disconnected.
  IPlinth* m_pPlinth = nullptr;
  INT32 m_Params[2] = {0, 0};  // GetParams writes nothing: the page shows these
};
