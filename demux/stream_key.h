// The filter's open "Transport" or "Program" registry key, as the parsers read their tuning
// values from it. The Windows filter reads (and writes back missing defaults) through it.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"

class CIStreamKey {
 public:
  virtual ~CIStreamKey() = default;
  virtual HRESULT ReadValue(const char* name, uint32_t defaultValue, uint32_t* value) = 0;
};
