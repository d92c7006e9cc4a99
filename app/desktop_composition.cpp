#include "app/desktop_composition.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

HMODULE g_DwmApi = nullptr;

HMODULE LoadDesktopCompositionLibrary() {
  // From the system folder only: never a copy planted beside the program.
  if (!g_DwmApi) g_DwmApi = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return g_DwmApi;
}

HRESULT DisableDesktopComposition() {
  if (!g_DwmApi) return 0;
  using EnableComposition = HRESULT(WINAPI*)(UINT);
  auto enable =
      reinterpret_cast<EnableComposition>(reinterpret_cast<void*>(GetProcAddress(g_DwmApi, "DwmEnableComposition")));
  if (!enable) return 0;
  return enable(0);  // DWM_EC_DISABLECOMPOSITION
}
