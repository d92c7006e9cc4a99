/*
 * Answers S_OK to every overlay callback and keeps only the size. The posted message carries no
 * numbers, so its handler has to read the four fields through the getters.
 */
#include "app/overlay_callback.h"

COverlayCallback::COverlayCallback(HWND owner, HRESULT* phr)
    : CUnknown(TEXT("Overlay Callback Object"), nullptr, phr), m_Owner(owner) {}

STDMETHODIMP COverlayCallback::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDDrawExclModeVideoCallback)
    return GetInterface(static_cast<IDDrawExclModeVideoCallback*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP COverlayCallback::OnUpdateOverlay(BOOL, DWORD, BOOL, const RECT*, const RECT*, BOOL, const RECT*,
                                               const RECT*) {
  return S_OK;
}

STDMETHODIMP COverlayCallback::OnUpdateColorKey(const COLORKEY*, DWORD) { return S_OK; }

STDMETHODIMP COverlayCallback::OnUpdateSize(DWORD width, DWORD height, DWORD aspectWidth, DWORD aspectHeight) {
  m_Width = width;
  m_Height = height;
  m_AspectWidth = aspectWidth;
  m_AspectHeight = aspectHeight;
  // Posted after the four stores, so that the handler finds them filled in. Posting does not wait
  // for the window's thread.
  PostMessageW(m_Owner, WM_OVERLAY_RESIZED, 0, 0);
  return S_OK;
}
