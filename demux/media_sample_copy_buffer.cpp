/*
 * Lends samples of an output pin to a parser and passes the filled ones on to that pin. GetBuffer
 * returns the sample as the handle with one reference, which the borrower keeps until
 * ReleaseBuffer, whether or not a delivery succeeded. Deliver is DeliverWithTimes without times.
 * The object holds the pin and the lock for its whole life.
 */
#include "demux/media_sample_copy_buffer.h"

CMediaSampleCopyBuffer::CMediaSampleCopyBuffer(CIMappedPin* pin, uint32_t reportDiscontinuities, uint32_t setSyncPoints,
                                               CControllerLock* lock, CIStreamKey*, uint32_t id, DemuxStats* stats)
    : CBufferSource(true, stats, true),
      pin_(pin),
      reportDiscontinuities_(reportDiscontinuities),
      setSyncPoints_(setSyncPoints),
      lock_(lock),
      id_(id),
      sections_(pin && pin->IsSectionsPin()) {
  if (pin_) pin_->AddRef();
  if (lock_) lock_->AddRef();
}

CMediaSampleCopyBuffer::~CMediaSampleCopyBuffer() {
  if (lock_) lock_->Release();
  if (pin_) pin_->Release();
}

HRESULT CMediaSampleCopyBuffer::GetBuffer(void** handle, uint8_t** data, uint32_t* size) {
  *handle = nullptr;
  *data = nullptr;
  CIOutputSample* sample = nullptr;
  // Without a pin there is nothing to lend, and a pin that reports success but gives no sample is
  // treated as a failure too.
  HRESULT hr = pin_ ? pin_->GetDeliveryBuffer(&sample) : E_FAIL;
  if (FAILED(hr)) return hr;
  if (!sample) return E_FAIL;
  if (sections_) {
    // The section buffer reads the PID back from the type-specific flags.
    hr = sample->SetTypeSpecificPid(id_);
    // The handle is still null here, so the caller could not give the sample back; it is released
    // on the spot.
    if (FAILED(hr)) {
      sample->Release();
      return hr;
    }
  }
  *handle = sample;
  *data = sample->Pointer();
  *size = sample->Size();
  return S_OK;
}

HRESULT CMediaSampleCopyBuffer::DeliverWithTimes(void* handle, uint8_t*, uint32_t length, bool discontinuity,
                                                 const int64_t* start, const int64_t* stop, ResyncRequest*) {
  auto* sample = static_cast<CIOutputSample*>(handle);
  if (!sample) return E_POINTER;
  HRESULT hr = sample->SetActualDataLength(length);
  if (FAILED(hr)) return hr;
  // Times are set only when both are given, and the sync point flag is touched only together with
  // them.
  if (start && stop) {
    hr = sample->SetTime(*start, *stop);
    if (FAILED(hr)) return hr;
    sample->SetSyncPoint(setSyncPoints_ != 0);
    if (setSyncPoints_ && Stats()) Stats()->Add(DemuxStats::kSyncPoints);
  }
  sample->SetDiscontinuity(discontinuity && reportDiscontinuities_);
  // Another thread may map or unmap while the sample waits to be queued: the lock is left at
  // every level this thread holds (the resync call-out enters it twice) and taken back after.
  sample->AddRef();
  // If this thread holds the lock twice, depth is 2 and Reenter takes it twice again; otherwise
  // the callers' own releases would no longer match. Members that the lock protects may have
  // changed by then.
  uint32_t depth = lock_ ? lock_->LeaveFully() : 0;
  hr = pin_->DeliverSample(sample);
  if (lock_) lock_->Reenter(depth);
  sample->Release();
  return hr;
}

HRESULT CMediaSampleCopyBuffer::Deliver(void* handle, uint8_t* data, uint32_t length, bool discontinuity,
                                        ResyncRequest* resync) {
  return DeliverWithTimes(handle, data, length, discontinuity, nullptr, nullptr, resync);
}

HRESULT CMediaSampleCopyBuffer::ReleaseBuffer(void* handle, uint8_t*, uint32_t) {
  if (handle) static_cast<CIOutputSample*>(handle)->Release();
  return S_OK;
}
