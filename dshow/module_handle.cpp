#include "dshow/module_handle.h"

namespace {
HINSTANCE g_hInst = nullptr;
}

void SetLayerModuleHandle(HINSTANCE instance) { g_hInst = instance; }

HINSTANCE LayerModuleHandle() {
  if (!g_hInst) {
    // Found by an address inside the layer, so it is right in a DLL and in a program alike.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LayerModuleHandle), &module);
    g_hInst = module;
  }
  return g_hInst;
}
