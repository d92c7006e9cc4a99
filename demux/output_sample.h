// A sample of an output pin's allocator as the copying buffer source fills it (the Windows pin
// wraps its IMediaSample).
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

class CIOutputSample {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual uint8_t* Pointer() = 0;
  virtual uint32_t Size() = 0;
  virtual HRESULT SetActualDataLength(uint32_t length) = 0;
  virtual HRESULT SetTime(int64_t start, int64_t stop) = 0;
  virtual HRESULT SetSyncPoint(bool sync) = 0;
  virtual HRESULT SetDiscontinuity(bool discontinuity) = 0;
  // Writes the PID into bits 0-12 of the type-specific flags, keeping bits 13-31.
  virtual HRESULT SetTypeSpecificPid(uint32_t pid) = 0;

 protected:
  virtual ~CIOutputSample() = default;
};
