// The demultiplexer's tuning values in the registry: a value that cannot be read is written back
// with its default. Only a 4-byte REG_DWORD counts as a numeric value.
#pragma once

#include <windows.h>

#include "demux/stream_key.h"

// Reads `name` under `key`; when it is missing or not a 4-byte REG_DWORD the default is written
// back and used. Fails (with the Win32 error) only when that write fails too.
HRESULT ReadRegistryDword(HKEY key, const char* name, DWORD defaultValue, DWORD* value);

// The open "Transport" or "Program" sub-key, as the controller, clock and parsers read it.
class CRegistryStreamKey : public CIStreamKey {
 public:
  CRegistryStreamKey() = default;
  ~CRegistryStreamKey() override { Close(); }
  CRegistryStreamKey(const CRegistryStreamKey&) = delete;
  CRegistryStreamKey& operator=(const CRegistryStreamKey&) = delete;

  // Opens (creating when missing) a key of HKEY_CURRENT_USER.
  HRESULT Open(const char* path);
  void Close();
  HKEY Key() const { return key_; }
  HRESULT ReadValue(const char* name, uint32_t defaultValue, uint32_t* value) override;

 private:
  HKEY key_ = nullptr;
};

// Opens (creating when missing) a key of HKEY_CURRENT_USER with read, create-sub-key and
// set-value access.
HRESULT OpenDemuxKey(const char* path, HKEY* key);
