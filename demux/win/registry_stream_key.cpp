/*
 * Opens per-user registry keys and reads numeric settings from them, storing the default wherever
 * no usable number is found.
 */
#include "demux/win/registry_stream_key.h"

HRESULT OpenDemuxKey(const char* path, HKEY* key) {
  *key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                            nullptr, key, nullptr);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT ReadRegistryDword(HKEY key, const char* name, DWORD defaultValue, DWORD* value) {
  DWORD type = 0, stored = 0, size = sizeof stored;
  // Data longer than four bytes makes the query fail with ERROR_MORE_DATA, so an 8-byte value also
  // ends up replaced by the default.
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
  if (rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof stored) {
    *value = stored;
    return S_OK;
  }
  rc = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&defaultValue), sizeof defaultValue);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  *value = defaultValue;
  return S_OK;
}

HRESULT CRegistryStreamKey::Open(const char* path) {
  Close();
  return OpenDemuxKey(path, &key_);
}

void CRegistryStreamKey::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

// The caller gets a usable number even on failure: ReadRegistryDword leaves its output untouched
// when the write fails, so the default is filled in here.
HRESULT CRegistryStreamKey::ReadValue(const char* name, uint32_t defaultValue, uint32_t* value) {
  if (!key_) {
    *value = defaultValue;
    return E_UNEXPECTED;
  }
  DWORD read = 0;
  HRESULT hr = ReadRegistryDword(key_, name, defaultValue, &read);
  *value = SUCCEEDED(hr) ? read : defaultValue;
  return hr;
}
