/*
 * Supplies the reference count and shared statistics for buffer sources, while lending, delivering
 * and taking back memory answer E_NOTIMPL until overridden. A timed delivery falls through to
 * Deliver.
 */
#include "demux/buffer_source.h"

CBufferSource::CBufferSource(bool copies, DemuxStats* stats, bool statsOn)
    : copies_(copies), stats_(stats), statsOn_(statsOn) {
  if (stats_) stats_->AddRef();
}

CBufferSource::~CBufferSource() {
  if (stats_) stats_->Release();
}

uint32_t CBufferSource::AddRef() { return ++refs_; }

uint32_t CBufferSource::Release() {
  // The new count is kept in a local because the object may be gone before the return. The
  // creator's own reference is the initial 1.
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CBufferSource::GetBuffer(void**, uint8_t**, uint32_t*) { return E_NOTIMPL; }

HRESULT CBufferSource::DeliverWithTimes(void* handle, uint8_t* data, uint32_t length, bool discontinuity,
                                        const int64_t*, const int64_t*, ResyncRequest* resync) {
  return Deliver(handle, data, length, discontinuity, resync);
}

HRESULT CBufferSource::Deliver(void*, uint8_t*, uint32_t, bool, ResyncRequest*) { return E_NOTIMPL; }

HRESULT CBufferSource::ReleaseBuffer(void*, uint8_t*, uint32_t) { return E_NOTIMPL; }
