/*
 * Reads the switch for statistics: a missing value, one that is not four bytes long, or zero means
 * off, and a missing key is created.
 */
#include "demux/win/stats_registry.h"

#include <windows.h>

bool IsStatsEnabled(const wchar_t* subKey) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  DWORD value = 0;
  DWORD size = sizeof value;
  LONG rc = RegQueryValueExW(key, L"Stats", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && size == sizeof value && value != 0;
}
