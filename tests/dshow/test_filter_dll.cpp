// A small filter DLL built on the layer, for the registration tests: one filter (a
// recording sink) with a filter registration record, served by the layer's DLL routines.
#include <windows.h>
#include <dshow.h>

#include "dshow/dll_entry.h"
#include "dshow/factory_template.h"
#include "tests/doubles/recording_sink.h"

// {6B1F7E2A-93C4-4D8E-A5B0-3F2E1D0C9B87}
static const CLSID CLSID_LayerTestFilter = {
    0x6b1f7e2a, 0x93c4, 0x4d8e, {0xa5, 0xb0, 0x3f, 0x2e, 0x1d, 0x0c, 0x9b, 0x87}};

static const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT}};

static const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
};

static const AMOVIESETUP_FILTER kFilter = {&CLSID_LayerTestFilter, L"Quillon Layer Test Filter", MERIT_DO_NOT_USE, 1,
                                           kPins};

static CUnknown* CALLBACK CreateTestFilter(LPUNKNOWN outer, HRESULT* phr) {
  if (outer) {
    *phr = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  CRecordingSink* sink = CRecordingSink::Create();
  if (!sink) *phr = E_OUTOFMEMORY;
  return sink;
}

CFactoryTemplate g_Templates[] = {
    {L"Quillon Layer Test Filter", &CLSID_LayerTestFilter, CreateTestFilter, nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}
