/*
 * Holds one lent buffer at a time between a source and the code that fills it. A buffer is
 * acquired, filled, then completed or aborted; both ends hand it back to the source and clear the
 * state for the next one.
 */
#include "demux/buffer_source_manager.h"

CBufferSourceManager::CBufferSourceManager(CBufferSource* source, DemuxStats* stats)
    : source_(source), stats_(stats), statsOn_(source && source->StatsOn()) {
  if (source_) source_->AddRef();
  if (stats_) stats_->AddRef();
}

CBufferSourceManager::~CBufferSourceManager() {
  if (source_) source_->Release();
  if (stats_) stats_->Release();
}

void CBufferSourceManager::OnDelivered(HRESULT) {}

bool CBufferSourceManager::PrepareDelivery(uint8_t*, uint32_t) { return true; }

// No buffer may be held on entry, since its handle would be overwritten without a release. The
// granule must not be 0.
HRESULT CBufferSourceManager::AcquireBuffer(uint32_t requested, uint32_t granule) {
  void* handle = nullptr;
  uint8_t* data = nullptr;
  uint32_t size = requested;
  HRESULT hr = source_->GetBuffer(&handle, &data, &size);
  if (FAILED(hr)) return hr;
  // Only whole granules are usable: 1,000 bytes granted with a granule of 188 leave 940.
  uint32_t usable = size - size % granule;
  if (!data || usable == 0) {
    // A grant too small to use still has to go back to the source.
    source_->ReleaseBuffer(handle, data, size);
    return E_FAIL;
  }
  handle_ = handle;
  data_ = data;
  cursor_ = data;
  // The unrounded size is kept because the release passes it back.
  granted_ = size;
  size_ = usable;
  return S_OK;
}

// Only forgets the buffer, so it must be released first. The discontinuity mark survives for the
// next unit.
void CBufferSourceManager::ClearBuffer() {
  handle_ = nullptr;
  data_ = nullptr;
  cursor_ = nullptr;
  size_ = 0;
  granted_ = 0;
  hasTimes_ = false;
}

HRESULT CBufferSourceManager::DeliverBuffer(ResyncRequest* resync) {
  uint32_t length = Filled();
  HRESULT hr = S_OK;
  // A refusal here drops the unit without an error: the buffer is still released and S_OK
  // returned.
  if (PrepareDelivery(data_, length)) {
    if (hasTimes_)
      hr = source_->DeliverWithTimes(handle_, data_, length, discontinuityMark_, &start_, &stop_, resync);
    else
      hr = source_->Deliver(handle_, data_, length, discontinuityMark_, resync);
    OnDelivered(hr);
    if (SUCCEEDED(hr) && CountingUnits()) {
      stats_->Add(DemuxStats::kUnitsDelivered);
      if (statsId_ >= 0)
        stats_->AddEntry(uint32_t(statsId_), stats_->Kind() == DemuxStats::kTransport ? DemuxStats::kPidUnitsDelivered
                                                                                      : DemuxStats::kIdUnitsDelivered);
    }
  }
  source_->ReleaseBuffer(handle_, data_, granted_);
  ClearBuffer();
  return hr;
}

HRESULT CBufferSourceManager::CompleteBuffer(ResyncRequest* resync) {
  if (!data_) return E_UNEXPECTED;
  return DeliverBuffer(resync);
}

void CBufferSourceManager::AbortBuffer() {
  if (data_) {
    if (CountingUnits()) {
      stats_->Add(DemuxStats::kAbortedUnits);
      stats_->Add(DemuxStats::kAbortedBytes, Filled());
    }
    source_->ReleaseBuffer(handle_, data_, granted_);
  }
  ClearBuffer();
  // Set even when no buffer was held, so the next delivery tells the receiver of the gap.
  discontinuityMark_ = true;
}
