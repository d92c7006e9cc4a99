#pragma once
#include <windows.h>

// The layer's DLL routines; a DLL built on it exports DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer and forwards its DllMain to DllEntryPoint.
extern "C" {
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
}

// Writes (or removes) the COM keys of every template and registers (or removes) their
// filters with the filter mapper.
HRESULT AMovieDllRegisterServer2(BOOL reg);
