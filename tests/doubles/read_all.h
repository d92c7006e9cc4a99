// A whole file as bytes, also one that is still being written; empty when it cannot be opened.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadAll(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<uint8_t> data(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!data.empty()) ReadFile(file, data.data(), DWORD(data.size()), &read, nullptr);
  CloseHandle(file);
  data.resize(read);
  return data;
}
