/*
 * Turns one template into COM objects on request; a factory's own count starts at 0, so its
 * creator takes the first reference, while the lock count is shared by all factories.
 */
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "dshow/factory_template.h"

// The class factory DllGetClassObject hands out for one template.
class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* templ);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL lock) override;

  static BOOL IsLocked() { return m_cLocked > 0; }

 private:
  // Not owned; it must outlive the factory.
  const CFactoryTemplate* m_pTemplate;
  volatile LONG m_cRef = 0;
  static volatile LONG m_cLocked;
};
