/*
 * Writes or removes the registry keys of the COM servers in g_Templates and has the filter mapper
 * add or remove their filters. Registering stops at the first error, while removing server keys
 * goes on through the whole table.
 */
#include <windows.h>
#include <strmif.h>
#include <uuids.h>

#include <cwchar>

#include "dshow/dll_entry.h"
#include "dshow/module_handle.h"
#include "dshow/factory_template.h"
#include "dshow/setup_data.h"

namespace {

HRESULT SetKeyValue(HKEY root, LPCWSTR subKey, LPCWSTR name, LPCWSTR value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // REG_SZ data includes the terminator: "Both" takes (4 + 1) * 2 = 10 bytes.
  DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(WCHAR));
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
  RegCloseKey(key);
  return HRESULT_FROM_WIN32(rc);
}

HRESULT RegisterServer(const CFactoryTemplate& templ, LPCWSTR path) {
  // A GUID string has 38 characters with its braces, so 39 with the terminator fit. The longest
  // key below needs 6 + 38 + 15 + 1 = 60 of its 80.
  WCHAR clsid[40];
  if (!StringFromGUID2(*templ.m_ClsID, clsid, 40)) return E_FAIL;
  WCHAR key[80];
  swprintf(key, 80, L"CLSID\\%ls", clsid);
  HRESULT hr = SetKeyValue(HKEY_CLASSES_ROOT, key, nullptr, templ.m_Name ? templ.m_Name : L"");
  if (FAILED(hr)) return hr;
  swprintf(key, 80, L"CLSID\\%ls\\InprocServer32", clsid);
  hr = SetKeyValue(HKEY_CLASSES_ROOT, key, nullptr, path);
  if (FAILED(hr)) return hr;
  return SetKeyValue(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"Both");
}

HRESULT UnregisterServer(const CFactoryTemplate& templ) {
  WCHAR clsid[40];
  if (!StringFromGUID2(*templ.m_ClsID, clsid, 40)) return E_FAIL;
  WCHAR key[80];
  swprintf(key, 80, L"CLSID\\%ls", clsid);
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
  if (rc == ERROR_FILE_NOT_FOUND) return S_OK;  // already gone
  return HRESULT_FROM_WIN32(rc);
}

}  // namespace

HRESULT AMovieDllRegisterServer2(BOOL reg) {
  WCHAR path[MAX_PATH];
  DWORD len = GetModuleFileNameW(LayerModuleHandle(), path, MAX_PATH);
  // A length equal to the buffer size means the path was cut off, and a cut path must not be
  // registered.
  if (len == 0 || len >= MAX_PATH) return E_FAIL;

  HRESULT hr = S_OK;
  // Servers first when registering, so the mapper can find them; filters first when removing.
  if (reg) {
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) hr = RegisterServer(g_Templates[i], path);
    if (FAILED(hr)) return hr;
  }

  // This fails if the thread already uses another COM mode; COM still works then, so the code goes
  // on and only a successful call is paired with CoUninitialize.
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFilterMapper2* mapper = nullptr;
  HRESULT mapHr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper));
  if (SUCCEEDED(mapHr)) {
    for (int i = 0; i < g_cTemplates && SUCCEEDED(mapHr); ++i) {
      if (!g_Templates[i].m_pAMovieSetup_Filter) continue;
      mapHr = RegisterFilterSetup(mapper, g_Templates[i].m_pAMovieSetup_Filter, reg);
    }
    mapper->Release();
  }
  if (SUCCEEDED(co)) CoUninitialize();
  if (reg && FAILED(mapHr)) return mapHr;

  if (!reg) {
    for (int i = 0; i < g_cTemplates; ++i) {
      HRESULT one = UnregisterServer(g_Templates[i]);
      // Keeps the first error but still tries the remaining templates; a mapper error is reported
      // only if every key removal succeeded.
      if (FAILED(one) && SUCCEEDED(hr)) hr = one;
    }
    if (SUCCEEDED(hr) && FAILED(mapHr)) hr = mapHr;
  }
  return hr;
}
