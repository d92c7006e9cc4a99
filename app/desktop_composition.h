// Desktop composition: "dwmapi.dll" is loaded at start-up when the system has it; the renderer
// choice list and the VMR-7 overlay renderer depend on it.
#pragma once

#include <windows.h>

// The loaded "dwmapi.dll", or null where there is none.
extern HMODULE g_DwmApi;
// Loads "dwmapi.dll" from the system folder when present (start-up); returns the module.
HMODULE LoadDesktopCompositionLibrary();
// DwmEnableComposition(DWM_EC_DISABLECOMPOSITION); 0 when the library or its entry is missing.
HRESULT DisableDesktopComposition();
