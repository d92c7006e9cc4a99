/*
 * Searches a filter's pins, or a window's descendants, by enumerating them and comparing each one;
 * the pin searches stop at the first match and the window search keeps the last.
 */
#include "app/find_pin.h"

#include <wrl/client.h>

#include <cwchar>

using Microsoft::WRL::ComPtr;

HRESULT FindPinByName(IPin** pin, IBaseFilter* filter, const wchar_t* name) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!filter || !name) return E_POINTER;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> candidate;
  while (pins->Next(1, &candidate, nullptr) == S_OK) {
    PIN_INFO info = {};
    if (SUCCEEDED(candidate->QueryPinInfo(&info))) {
      // QueryPinInfo returned a referenced filter, which would leak if not released here.
      if (info.pFilter) info.pFilter->Release();
      // Forces a terminator so that the comparison cannot run past the array.
      info.achName[MAX_PIN_NAME - 1] = L'\0';
      if (wcscmp(info.achName, name) == 0) {
        *pin = candidate.Detach();
        return S_OK;
      }
    }
    candidate.Reset();
  }
  return E_FAIL;
}

HRESULT FindPinWithInterface(IBaseFilter* filter, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!filter) return E_POINTER;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    // The returned interface carries its own reference, so releasing the pin on return is fine.
    if (SUCCEEDED(pin->QueryInterface(iid, out)) && *out) return S_OK;
    pin.Reset();
  }
  return E_FAIL;
}

namespace {

BOOL CALLBACK RememberActiveMovieWindow(HWND window, LPARAM found) {
  wchar_t title[32] = L"";
  // A longer title is cut to 31 characters, still more than the 18 compared, so it cannot match by
  // being cut.
  GetWindowTextW(window, title, 32);
  if (wcscmp(title, L"ActiveMovie Window") == 0) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;  // the last match wins
}

}  // namespace

HWND FindActiveMovieWindow(HWND parent) {
  HWND found = nullptr;
  if (parent) EnumChildWindows(parent, RememberActiveMovieWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}
