/*
 * Carries two integers between an IPlinth object and two edit boxes. Connecting takes a reference
 * to the object, activation prints the values into the dialog, and applying reads the boxes back
 * and sends both as one 64-bit value. m_bInitialised limits the dirty mark to commands that arrive
 * between the end of activation and deactivation.
 */
#include "plinth/properties.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>

#include "plinth/plinth_guids.h"

CUnknown* WINAPI CProperties::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  CProperties* page = new (std::nothrow) CProperties(outer);
  if (phr) *phr = page ? S_OK : E_OUTOFMEMORY;
  return page;
}

CProperties::CProperties(LPUNKNOWN outer) : CBasePropertyPage(L"Plinth Properties", outer, kDialogId, kTitleId) {}

HRESULT CProperties::OnConnect(IUnknown* object) {
  IPlinth* plinth = nullptr;
  if (FAILED(object->QueryInterface(IID_IPlinth, reinterpret_cast<void**>(&plinth))) || !plinth) return E_NOINTERFACE;
  // The old reference goes once the new one is in hand, so a failed connect keeps the former
  // object.
  if (m_pPlinth) m_pPlinth->Release();
  m_pPlinth = plinth;
  m_pPlinth->GetParams(m_Params);
  m_pPlinth->SetPage(m_hwnd, static_cast<IPropertyPage*>(this));
  m_bInitialised = 0;
  return S_OK;
}

HRESULT CProperties::OnDisconnect() {
  if (!m_pPlinth) return E_UNEXPECTED;
  m_pPlinth->Release();
  m_pPlinth = nullptr;
  return S_OK;
}

HRESULT CProperties::OnActivate() {
  WCHAR text[32];
  swprintf(text, 32, L"%d", m_Params[0]);
  SetDlgItemTextW(m_hwnd, kParam1Edit, text);
  swprintf(text, 32, L"%d", m_Params[1]);
  SetDlgItemTextW(m_hwnd, kParam2Edit, text);
  SendDlgItemMessageW(m_hwnd, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"String"));
  // Set last, because filling the edits sends WM_COMMAND notifications that would otherwise mark
  // the page dirty.
  m_bInitialised = 1;
  return S_OK;
}

HRESULT CProperties::OnDeactivate() {
  m_bInitialised = 0;
  ReadParams();
  return S_OK;
}

HRESULT CProperties::OnApplyChanges() {
  ReadParams();
  if (m_pPlinth) {
    // The casts through UINT32 stop sign extension: -1 and 2 pack to 0x00000002FFFFFFFF, where a
    // plain widening of -1 would fill the upper half with ones.
    INT64 both = INT64(UINT32(m_Params[0])) | (INT64(UINT32(m_Params[1])) << 32);
    m_pPlinth->SetParams(both);
  }
  return S_OK;
}

void CProperties::ReadParams() {
  if (!m_hwnd) return;
  char text[257];
  GetDlgItemTextA(m_hwnd, kParam1Edit, text, 257);
  // Text that does not start with a number, or is empty, reads as 0.
  m_Params[0] = INT32(std::strtol(text, nullptr, 10));
  GetDlgItemTextA(m_hwnd, kParam2Edit, text, 257);
  m_Params[1] = INT32(std::strtol(text, nullptr, 10));
}

INT_PTR CProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    if (m_bInitialised) SetDirty();  // also tells the page site
    return 1;
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
