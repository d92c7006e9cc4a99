// The input media sample a packet belongs to, as the mappers pass it on. The Windows filter
// wraps its IMediaSample; the parsers never call it (they copy from the PacketInfo).
#pragma once

#include <cstdint>

class CInputSample {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~CInputSample() = default;
};
