/*
 * Lends its single record as the buffer and, on delivery, passes the contents to the current
 * target.
 */
#include "demux/pcr_record_buffer_source.h"

#include <cstring>

HRESULT CPCRRecordBufferSource::GetBuffer(void** handle, uint8_t** data, uint32_t* size) {
  std::memset(&record_, 0, sizeof record_);
  // The handle is the object itself; this reference keeps it alive until ReleaseBuffer.
  AddRef();
  *handle = this;
  *data = reinterpret_cast<uint8_t*>(&record_);
  *size = sizeof record_;
  return S_OK;
}

HRESULT CPCRRecordBufferSource::Deliver(void*, uint8_t*, uint32_t, bool discontinuity, ResyncRequest* resync) {
  // Held across the call, so another thread's SetTarget waits until the old target has returned.
  std::lock_guard<std::recursive_mutex> guard(targetLock_);
  if (!target_) return S_OK;
  return target_->NewPCRValue(record_.value, discontinuity, record_.position, resync);
}

HRESULT CPCRRecordBufferSource::ReleaseBuffer(void* handle, uint8_t*, uint32_t) {
  if (handle) static_cast<CPCRRecordBufferSource*>(handle)->Release();
  return S_OK;
}
