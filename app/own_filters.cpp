#include "app/own_filters.h"

#include "filters/psi_parser_filter.h"
#include "filters/tee.h"

OwnFilterFactories DefaultOwnFilters() {
  OwnFilterFactories f = {};
  f.tee = CTee::CreateInstance;
  f.sectionBuffer = CPsiParserFilter::CreateInstance;
  return f;
}

OwnFilterFactories g_OwnFilters = DefaultOwnFilters();

HRESULT CreateFilterInstance(LPFNNewCOMObject create, LPUNKNOWN outer, REFIID iid, void** out) {
  if (!create || !out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = S_OK;
  CUnknown* object = create(outer, &hr);
  if (FAILED(hr) || !object) {
    delete object;  // made with count 0: nobody else holds it
    return E_FAIL;
  }
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(iid, out);
  object->NonDelegatingRelease();
  if (FAILED(hr)) {
    *out = nullptr;
    return E_FAIL;
  }
  return S_OK;
}
