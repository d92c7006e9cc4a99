#pragma once

#include <windows.h>

// The symbolic name of an HRESULT the program can meet (COM, Win32-derived, VFW_E_/VFW_S_),
// "Unknown" otherwise; the "Error: %s" messages show it.
const char* GetHResultName(HRESULT hr);
