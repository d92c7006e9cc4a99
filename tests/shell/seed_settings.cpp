// Writes "Settings v2.bin" for a run of Quillon in the test prefix (scripts/run).
//
//   quillon_seed_settings [instance name]
#include <windows.h>
#include <objbase.h>

#include "tests/shell/run_settings.h"

int wmain(int argc, wchar_t** argv) {
  CoInitialize(nullptr);
  const HRESULT hr = SeedRunSettings(argc > 1 ? argv[1] : L"");
  CoUninitialize();
  return hr == S_OK ? 0 : 1;
}
