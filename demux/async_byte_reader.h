// Random access to the upstream stream in pull mode (the Windows input pin wraps the upstream
// IAsyncReader). Reference counted: the analyzer holds one while it works.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

class CIAsyncByteReader {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The total length in bytes.
  virtual HRESULT Length(int64_t* total) = 0;
  // Reads exactly `length` bytes at `position`; a failure when they cannot all be read.
  virtual HRESULT SyncRead(int64_t position, uint32_t length, uint8_t* buffer) = 0;

 protected:
  virtual ~CIAsyncByteReader() = default;
};
