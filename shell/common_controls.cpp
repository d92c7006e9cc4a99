/*
 * Finds the major version of the common controls by calling the library's DllGetVersion through a
 * replaceable probe. A result other than S_OK, or a major version below 6, counts as no.
 */
#include "shell/common_controls.h"

#include <shlwapi.h>

namespace {

HRESULT AskLibrary(DWORD* major) {
  HMODULE library = LoadLibraryW(L"comctl32.dll");
  if (!library) return E_FAIL;
  HRESULT hr = E_FAIL;
  auto getVersion =
      reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetVersion")));
  if (getVersion) {
    DLLVERSIONINFO info = {};
    // DllGetVersion tells from cbSize which structure it was given.
    info.cbSize = sizeof info;
    hr = getVersion(&info);
    *major = info.dwMajorVersion;
  }
  FreeLibrary(library);
  return hr;
}

CommonControlsVersionProbe g_probe = AskLibrary;

}  // namespace

void SetCommonControlsVersionProbe(CommonControlsVersionProbe probe) { g_probe = probe ? probe : AskLibrary; }

bool HasCommonControls6() {
  DWORD major = 0;
  return g_probe(&major) == S_OK && major > 5;
}
