// The buffer source behind every output-pin mapping: lends the parser a sample of the pin's
// allocator, stamps it and hands it to the pin, leaving the controller lock meanwhile.
#pragma once

#include "demux/buffer_source.h"
#include "demux/controller_lock.h"
#include "demux/mapped_pin.h"
#include "demux/stream_key.h"

class CMediaSampleCopyBuffer : public CBufferSource {
 public:
  CMediaSampleCopyBuffer(CIMappedPin* pin, uint32_t reportDiscontinuities, uint32_t setSyncPoints,
                         CControllerLock* lock, CIStreamKey* key, uint32_t id, DemuxStats* stats);

  HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override;
  HRESULT DeliverWithTimes(void* handle, uint8_t* data, uint32_t length, bool discontinuity, const int64_t* start,
                           const int64_t* stop, ResyncRequest* resync) override;
  HRESULT Deliver(void* handle, uint8_t* data, uint32_t length, bool discontinuity, ResyncRequest* resync) override;
  HRESULT ReleaseBuffer(void* handle, uint8_t* data, uint32_t size) override;

  bool SectionsPin() const { return sections_; }

 protected:
  ~CMediaSampleCopyBuffer() override;

 private:
  CIMappedPin* pin_;
  uint32_t reportDiscontinuities_;
  uint32_t setSyncPoints_;
  CControllerLock* lock_;
  uint32_t id_;
  bool sections_;
};
