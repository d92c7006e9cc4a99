#include "dshow/setup_data.h"

#include <uuids.h>
#include <vfwmsgs.h>

HRESULT RegisterFilterSetup(IFilterMapper2* mapper, const AMOVIESETUP_FILTER* setup, BOOL reg) {
  if (!mapper || !setup) return E_POINTER;
  if (!reg) {
    HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
    // Removing what is not there is not a failure.
    return (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == VFW_E_NOT_FOUND) ? S_OK : hr;
  }
  REGFILTER2 rf2{};
  rf2.dwVersion = 1;
  rf2.dwMerit = setup->dwMerit;
  rf2.cPins = setup->nPins;
  rf2.rgPins = setup->lpPin;
  // The instance key is the class identifier (null instance), the same key UnregisterFilter removes.
  return mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
}
