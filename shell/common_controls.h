// Whether the common controls are version 6 or later (themed button image lists); the control
// panel and the settings pages read the answer start-up keeps.
#pragma once

#include <windows.h>

// The probe asks "comctl32.dll" for its version (DllGetVersion). Tests install another to take
// both paths; null restores the library's own.
using CommonControlsVersionProbe = HRESULT (*)(DWORD* major);
void SetCommonControlsVersionProbe(CommonControlsVersionProbe probe);

bool HasCommonControls6();
