// The four exports of Plinth.dll. The caption filter's class factory and its registration are
// built on the DirectShow base-class layer; until that layer is here, the DLL offers no class.
#include <windows.h>

extern "C" {

STDAPI DllGetClassObject(REFCLSID, REFIID, void** object) {
  if (object) *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return S_OK; }

STDAPI DllRegisterServer() { return E_NOTIMPL; }

STDAPI DllUnregisterServer() { return E_NOTIMPL; }

}  // extern "C"
