/*
 * Connects COM and the loader to the template table: a class request searches g_Templates for the
 * CLSID and gets a new factory, and process attach and detach run each template's optional init
 * routine.
 */
#include "dshow/dll_entry.h"

#include "dshow/class_factory.h"
#include "dshow/module_handle.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate* templ = &g_Templates[i];
    if (!templ->IsClassID(clsid)) continue;
    auto* factory = new (std::nothrow) CClassFactory(templ);
    if (!factory) return E_OUTOFMEMORY;
    // Holds the factory during the query: the count goes 1, 2, 1 on success, and a failed query
    // lets Release delete it.
    factory->AddRef();
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK; }

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // Stored before the init routines run, so they can already use the module handle.
      SetLayerModuleHandle(instance);
      DisableThreadLibraryCalls(instance);
      for (int i = 0; i < g_cTemplates; ++i)
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
      break;
    case DLL_PROCESS_DETACH:
      for (int i = 0; i < g_cTemplates; ++i)
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
      break;
    default:
      break;
  }
  return TRUE;
}
