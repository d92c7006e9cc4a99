// The output pin a mapping delivers to, as the mapping table holds it (the Windows pin's IPin).
#pragma once

#include <cstdint>

class CIMappedPin {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~CIMappedPin() = default;
};
