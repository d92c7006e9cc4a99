// The four exports of Plinth.dll and its class table. quillon loads the library by file name
// and asks DllGetClassObject for the filter; the registration exports serve other hosts.
#include <windows.h>

#include "dshow/dll_entry.h"
#include "dshow/factory_template.h"
#include "plinth/filter.h"
#include "plinth/plinth_guids.h"
#include "plinth/properties.h"

CFactoryTemplate g_Templates[] = {
    {L"Tolvane Works MPEG-2 Video Decoder", &CLSID_TolvaneWorksPlinth, CFilter::CreateInstance, nullptr,
     &g_PlinthSetup},
    {L"Tolvane Works MPEG-2 Video Decoder Properties", &CLSID_TolvaneWorksPlinthProperties, CProperties::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}
