/*
 * Shows a filter's own property pages in a modal frame titled with the name the filter has in its
 * graph. Failures return at once until QueryFilterInfo has succeeded; from there control runs to
 * the end, because a graph reference has to be given back.
 */
#include "shell/filter_property_pages.h"

#include <ocidl.h>
#include <olectl.h>
#include <strmif.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

HRESULT ShowFilterPropertyPages(IUnknown* filter, HWND owner) {
  if (!filter) return E_POINTER;
  ComPtr<ISpecifyPropertyPages> specify;
  HRESULT hr = filter->QueryInterface(IID_PPV_ARGS(&specify));
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> base;
  hr = filter->QueryInterface(IID_PPV_ARGS(&base));
  if (FAILED(hr)) return hr;
  FILTER_INFO info = {};
  hr = base->QueryFilterInfo(&info);
  if (FAILED(hr)) return hr;
  CAUUID pages = {};
  hr = specify->GetPages(&pages);
  if (SUCCEEDED(hr)) {
    IUnknown* object = filter;
    hr = OleCreatePropertyFrame(owner, 0, 0, info.achName, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
    // GetPages allocates the array and leaves it to the caller to free.
    CoTaskMemFree(pages.pElems);
  }
  if (info.pGraph) info.pGraph->Release();
  return hr;
}
