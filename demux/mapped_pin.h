// The output pin a mapping delivers to, as the controller and its buffer sources use it (the
// Windows output pin implements it; tests use fakes).
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/output_sample.h"

class CIMappedPin {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // True when the pin's own media type has the major type MEDIATYPE_MPEG2_SECTIONS.
  virtual bool IsSectionsPin() = 0;
  // A free sample of the pin's allocator, never waiting; E_FAIL without an allocator.
  virtual HRESULT GetDeliveryBuffer(CIOutputSample** sample) = 0;
  // Hands a filled sample to the pin's output queue (the queue takes its own reference).
  virtual HRESULT DeliverSample(CIOutputSample* sample) = 0;
  virtual HRESULT DeliverBeginFlush() = 0;
  virtual HRESULT DeliverEndFlush() = 0;

 protected:
  virtual ~CIMappedPin() = default;
};
