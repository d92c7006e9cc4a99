// The overlay mixer's callback (renderer type 1): it learns the overlay's new size on a renderer
// thread and only posts WM_OVERLAY_RESIZED to the main window, which places the picture again.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "app/window_messages.h"
#include "dshow/unknown.h"

class COverlayCallback : public CUnknown, public IDDrawExclModeVideoCallback {
 public:
  COverlayCallback(HWND owner, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP OnUpdateOverlay(BOOL before, DWORD flags, BOOL oldVisible, const RECT* oldSource,
                               const RECT* oldDestination, BOOL newVisible, const RECT* newSource,
                               const RECT* newDestination) override;
  STDMETHODIMP OnUpdateColorKey(const COLORKEY* key, DWORD colour) override;
  STDMETHODIMP OnUpdateSize(DWORD width, DWORD height, DWORD aspectWidth, DWORD aspectHeight) override;

  DWORD Width() const { return m_Width; }
  DWORD Height() const { return m_Height; }
  DWORD AspectWidth() const { return m_AspectWidth; }
  DWORD AspectHeight() const { return m_AspectHeight; }

 private:
  HWND m_Owner;
  volatile DWORD m_Width = 0, m_Height = 0, m_AspectWidth = 0, m_AspectHeight = 0;
};
