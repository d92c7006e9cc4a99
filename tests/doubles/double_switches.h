// Failure switches of the platform doubles, read from the environment of the process that uses
// them (so a test's switches never reach another test program): a comma-separated list of
// names in QUILLON_TEST_REFUSE makes those doubles refuse to be created (E_OUTOFMEMORY), one in
// QUILLON_TEST_FAIL makes those calls fail (E_FAIL). Names are the class names of
// platform_doubles.h ("StreamBufferSink", ...) and the calls' own ("SetDirectory", ...).
#pragma once

#include <windows.h>

#include <cwchar>

inline constexpr wchar_t kRefuseVariable[] = L"QUILLON_TEST_REFUSE";
inline constexpr wchar_t kFailVariable[] = L"QUILLON_TEST_FAIL";

inline bool DoubleSwitch(const wchar_t* variable, const wchar_t* name) {
  wchar_t list[512];
  DWORD n = GetEnvironmentVariableW(variable, list, 512);
  if (n == 0 || n >= 512) return false;
  size_t length = wcslen(name);
  for (const wchar_t* p = list; *p;) {
    const wchar_t* end = wcschr(p, L',');
    size_t item = end ? size_t(end - p) : wcslen(p);
    if (item == length && wcsncmp(p, name, length) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}
