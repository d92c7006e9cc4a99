// QuillonTunerDouble.dll: the tuner double, registered under the BDA network tuner category so
// the platform's device enumerator lists it as a tuner, and the receiver component double.
#include <windows.h>
#include <dshow.h>

#include "dshow/dll_entry.h"
#include "dshow/factory_template.h"
#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/receiver_double.h"
#include "tests/doubles/tuner_double.h"

// The last null leaves out the filter setup data, so AMovieDllRegisterServer2 registers these as
// COM classes only; the tuner's category entry is made separately below.
CFactoryTemplate g_Templates[] = {
    {kTunerDoubleName, &CLSID_QuillonTunerDouble, CTunerDouble::CreateInstance, nullptr, nullptr},
    {kReceiverDoubleName, &CLSID_QuillonReceiverDouble, CReceiverDouble::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

const REGPINTYPES kAntennaTypes[] = {{&KSDATAFORMAT_TYPE_BDA_ANTENNA, &MEDIASUBTYPE_None}};
const REGPINTYPES kTransportTypes[] = {{&MEDIATYPE_Stream, &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT}};
// The second flag marks an output pin. The order and count must agree with cPins in the
// registration below.
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"Antenna In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAntennaTypes},
    {const_cast<LPWSTR>(L"MPEG-2 Transport"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kTransportTypes},
};

// Adds or removes the tuner's entry in the category. Both calls pass a null instance name, so
// removal finds the entry that registration made.
HRESULT RegisterTunerCategory(BOOL reg) {
  // This can fail when the thread already runs in another apartment model. COM is usable then, so
  // the work goes on, and only a successful call is balanced at the end.
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (SUCCEEDED(hr)) {
    if (reg) {
      REGFILTER2 filter{};
      filter.dwVersion = 1;
      // Keeps automatic graph building from picking the double; it has to be chosen explicitly.
      filter.dwMerit = MERIT_DO_NOT_USE;
      filter.cPins = 2;
      filter.rgPins = kPins;
      hr = mapper->RegisterFilter(CLSID_QuillonTunerDouble, kTunerDoubleName, nullptr, &KSCATEGORY_BDA_NETWORK_TUNER,
                                  nullptr, &filter);
    } else {
      hr = mapper->UnregisterFilter(&KSCATEGORY_BDA_NETWORK_TUNER, nullptr, CLSID_QuillonTunerDouble);
      // Removing what is not there is not a failure.
      if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == VFW_E_NOT_FOUND) hr = S_OK;
    }
    mapper->Release();
  }
  if (SUCCEEDED(co)) CoUninitialize();
  return hr;
}

}  // namespace

STDAPI DllRegisterServer() {
  HRESULT hr = AMovieDllRegisterServer2(TRUE);
  // The class goes first, so the category never gains an entry from here whose class failed to
  // register.
  return FAILED(hr) ? hr : RegisterTunerCategory(TRUE);
}

STDAPI DllUnregisterServer() {
  // Reverse order of registration. Both steps run even if the first fails, and the category's
  // error is reported before that of the classes.
  HRESULT hr = RegisterTunerCategory(FALSE);
  HRESULT servers = AMovieDllRegisterServer2(FALSE);
  return FAILED(hr) ? hr : servers;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}
