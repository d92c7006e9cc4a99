// The four exports of Plinth.dll and its class table. quillon loads the library by file name
// and asks DllGetClassObject for the filter; the registration exports serve other hosts.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include "dshow/dll_entry.h"
#include "dshow/factory_template.h"
#include "plinth/filter.h"
#include "plinth/plinth_guids.h"
#include "plinth/properties.h"

CFactoryTemplate g_Templates[] = {
    {L"Tolvane Works MPEG-2 Video Decoder", &CLSID_TolvaneWorksPlinth, CFilter::CreateInstance, nullptr,
     &g_PlinthSetup},
    {L"Tolvane Works MPEG-2 Video Decoder Properties", &CLSID_TolvaneWorksPlinthProperties,
     CProperties::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

// The layer registers the filter under an instance named after the filter but removes the
// instance named after its class identifier; the named one is removed here as well.
static void RemoveNamedMapperInstance() {
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFilterMapper2* mapper = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                 reinterpret_cast<void**>(&mapper)))) {
    mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, g_PlinthSetup.strName, *g_PlinthSetup.clsID);
    mapper->Release();
  }
  if (SUCCEEDED(co)) CoUninitialize();
}

STDAPI DllUnregisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(FALSE);
  RemoveNamedMapperInstance();
  return hr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}
