// The input media sample a packet belongs to, as the controller and the mappers pass it on. The
// Windows filter wraps its IMediaSample; the parsers never call it (they copy from the
// PacketInfo).
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

class CInputSample {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HRESULT GetPointer(const uint8_t** data) {
    *data = nullptr;
    return E_NOTIMPL;
  }
  virtual int32_t GetActualDataLength() { return 0; }
  virtual HRESULT GetMediaTime(int64_t*, int64_t*) { return E_NOTIMPL; }

 protected:
  virtual ~CInputSample() = default;
};
