// A map enumerator being filled by the controller's EnumMappings.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/mapped_pin.h"

class CIMapEnumeratorSink {
 public:
  // extra: the mapping's 8 extra bytes {sub-stream filter value, data offset}, or null.
  virtual HRESULT AddEntry(uint32_t id, CIMappedPin* pin, uint32_t contentType, const uint8_t* extra) = 0;

 protected:
  virtual ~CIMapEnumeratorSink() = default;
};
