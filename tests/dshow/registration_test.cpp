/*
 * Checks a filter DLL from the outside, first through regsvr32 and the registry, then by calling
 * its exported functions directly. The first test registers the DLL, looks for its keys, its entry
 * in the filter category and a working CoCreateInstance, then unregisters it and expects all of
 * that gone. The second loads the DLL without any registration and follows its unload answer as
 * factory, filter and server lock come and go.
 */
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/doubles/com_scope.h"
#include "tests/doubles/regsvr32.h"

namespace {

// The same class id as the binary one below, in registry form. The two must be changed together.
const wchar_t kClsid[] = L"{6B1F7E2A-93C4-4D8E-A5B0-3F2E1D0C9B87}";
const CLSID CLSID_LayerTestFilter = {0x6b1f7e2a, 0x93c4, 0x4d8e, {0xa5, 0xb0, 0x3f, 0x2e, 0x1d, 0x0c, 0x9b, 0x87}};
const wchar_t kName[] = L"Quillon Layer Test Filter";

// Resolved against the current directory, so the tests must run where the DLL lies. The call does
// not check that the file exists.
std::wstring DllPath() {
  wchar_t path[MAX_PATH];
  DWORD n = GetFullPathNameW(L"QuillonLayerTestFilter.dll", MAX_PATH, path, nullptr);
  return std::wstring(path, n);
}

// A null name reads the key's default value. Values that are not strings count as failures, and
// value is left alone when the read fails.
bool ReadString(LPCWSTR subKey, LPCWSTR name, std::wstring* value) {
  wchar_t buffer[1024];
  DWORD bytes = sizeof(buffer);
  if (RegGetValueW(HKEY_CLASSES_ROOT, subKey, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
    return false;
  *value = buffer;
  return true;
}

// Independent of our writer: the system device enumerator lists the DirectShow filters
// category that the filter mapper maintains.
bool ListedAsDirectShowFilter() {
  ICreateDevEnum* devEnum = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devEnum))))
    return false;
  IEnumMoniker* monikers = nullptr;
  bool found = false;
  // An empty category yields S_FALSE and no enumerator, which SUCCEEDED would let through, hence
  // the comparison with S_OK.
  if (devEnum->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        // Class ids may differ in letter case, so the comparison ignores it. An entry without a
        // readable CLSID is skipped and the search goes on.
        if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) found = _wcsicmp(v.bstrVal, kClsid) == 0;
        VariantClear(&v);
        bag->Release();
      }
      moniker->Release();
    }
    monikers->Release();
  }
  devEnum->Release();
  return found;
}

// Changes the machine's real registry, so it needs the rights to do so. An assertion that fails
// halfway leaves the filter registered.
TEST(Registration, Regsvr32RegistersAndRemovesTheServerAndTheFilter) {
  ComScope com;
  const std::wstring dll = DllPath();
  ASSERT_NE(GetFileAttributesW(dll.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring key = std::wstring(L"CLSID\\") + kClsid;
  const std::wstring server = key + L"\\InprocServer32";
  // Where the filter mapper keeps the DirectShow filters category.
  const std::wstring instance = std::wstring(L"CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\") + kClsid;

  // /s keeps regsvr32 from showing message boxes, which would hold up an unattended run.
  ASSERT_EQ(RunRegsvr32(L"/s \"" + dll + L"\""), 0u);
  std::wstring value;
  ASSERT_TRUE(ReadString(key.c_str(), nullptr, &value));
  EXPECT_EQ(value, kName);
  ASSERT_TRUE(ReadString(server.c_str(), nullptr, &value));
  // Windows paths ignore letter case, so the registered path may be spelled differently.
  EXPECT_EQ(_wcsicmp(value.c_str(), dll.c_str()), 0) << "server path";
  ASSERT_TRUE(ReadString(server.c_str(), L"ThreadingModel", &value));
  EXPECT_EQ(value, L"Both");
  EXPECT_TRUE(ListedAsDirectShowFilter());
  ASSERT_TRUE(ReadString(instance.c_str(), L"FriendlyName", &value));
  EXPECT_EQ(value, kName);

  // COM can now create the filter from its registration alone.
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_LayerTestFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter)),
            S_OK);
  CLSID clsid{};
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  filter->Release();

  ASSERT_EQ(RunRegsvr32(L"/u /s \"" + dll + L"\""), 0u);
  // value still holds the text from earlier reads; only the result of each call counts here.
  EXPECT_FALSE(ReadString(key.c_str(), nullptr, &value));
  EXPECT_FALSE(ReadString(server.c_str(), nullptr, &value));
  EXPECT_FALSE(ReadString(instance.c_str(), L"FriendlyName", &value));
  EXPECT_FALSE(ListedAsDirectShowFilter());
  // Removing twice is harmless.
  EXPECT_EQ(RunRegsvr32(L"/u /s \"" + dll + L"\""), 0u);
}

TEST(Registration, ClassObjectAndUnloadFollowTheLiveObjects) {
  ComScope com;
  // Loaded by path, so this test does not depend on the filter being registered.
  HMODULE dll = LoadLibraryW(DllPath().c_str());
  ASSERT_NE(dll, nullptr);
  auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
  auto canUnload =
      reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnload, nullptr);

  IClassFactory* factory = nullptr;
  EXPECT_EQ(getClassObject(CLSID_NULL, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(getClassObject(CLSID_LayerTestFilter, IID_IBaseFilter, reinterpret_cast<void**>(&factory)), E_NOINTERFACE);
  ASSERT_EQ(getClassObject(CLSID_LayerTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);  // the factory itself is alive
  IBaseFilter* filter = nullptr;
  // Serves only as a non-null outer object. An aggregated object may be asked for nothing but
  // IUnknown at creation, so the request for IBaseFilter is refused.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), E_NOINTERFACE);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersistStream, reinterpret_cast<void**>(&filter)), E_NOINTERFACE);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  // The lock belongs to the server, not to this factory, and so outlives the Release that follows.
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // filter alive and server locked
  filter->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // still locked
  // The first factory is gone, so another one is fetched to take the lock off again.
  ASSERT_EQ(getClassObject(CLSID_LayerTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  // No factory, no filter and no lock are left, and the refused CreateInstance calls left nothing
  // behind either.
  EXPECT_EQ(canUnload(), S_OK);
  FreeLibrary(dll);
}

}  // namespace
