#pragma once
#include <windows.h>

// The module the layer is linked into (the DLL, or the program): resources and the path
// written at registration come from it.
HINSTANCE LayerModuleHandle();
void SetLayerModuleHandle(HINSTANCE instance);
