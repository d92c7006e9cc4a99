// Shared by the recording tests: the files a recording leaves, read while or after it is
// written, and the date its names begin with.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/doubles/read_all.h"

namespace recording_test {

using Bytes = std::vector<BYTE>;

inline std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Nobody holds the file open any more.
inline bool Closed(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// "YYYY-MM-DD " of today, as the recording names begin.
inline std::wstring Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[16];
  swprintf(text, 16, L"%04d-%02d-%02d ", now.wYear, now.wMonth, now.wDay);
  return text;
}

}  // namespace recording_test
