// Registers PlatformDoubles.dll in the test prefix before the tests that use it ("register"),
// and removes it after them ("unregister"). The test run calls it as a fixture.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>

#include "tests/doubles/platform_doubles.h"

static HRESULT RegisterPlatformDoubles(const wchar_t* libraryPath, bool reg) {
  HMODULE library = LoadLibraryW(libraryPath);
  if (!library) return HRESULT_FROM_WIN32(GetLastError());
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto entry = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(library, reg ? "DllRegisterServer" : "DllUnregisterServer")));
  HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  FreeLibrary(library);
  return hr;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || (wcscmp(argv[1], L"register") != 0 && wcscmp(argv[1], L"unregister") != 0)) {
    std::fprintf(stderr, "usage: register_platform_doubles register|unregister <PlatformDoubles.dll>\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool reg = wcscmp(argv[1], L"register") == 0;
  HRESULT hr = RegisterPlatformDoubles(argv[2], reg);
  CoUninitialize();
  std::printf("%s PlatformDoubles.dll: 0x%08lX\n", reg ? "register" : "unregister", static_cast<unsigned long>(hr));
  return SUCCEEDED(hr) ? 0 : 1;
}
