// The platform's media samples behind the controller's sample seams: the input sample a
// Receive hands in, and the output samples the copying buffer sources fill.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <mutex>
#include <vector>

#include "demux/input_sample.h"
#include "demux/output_sample.h"

// Lives on the stack of Receive; its reference count is the sample's.
class CWinInputSample : public CInputSample {
 public:
  explicit CWinInputSample(IMediaSample* sample) : sample_(sample) {}
  uint32_t AddRef() override { return sample_->AddRef(); }
  uint32_t Release() override { return sample_->Release(); }
  HRESULT GetPointer(const uint8_t** data) override {
    BYTE* pointer = nullptr;
    HRESULT hr = sample_->GetPointer(&pointer);
    *data = pointer;
    return hr;
  }
  int32_t GetActualDataLength() override { return sample_->GetActualDataLength(); }
  HRESULT GetMediaTime(int64_t* start, int64_t* stop) override {
    LONGLONG a = 0, b = 0;
    HRESULT hr = sample_->GetMediaTime(&a, &b);
    *start = a;
    *stop = b;
    return hr;
  }

 private:
  IMediaSample* sample_;
};

class CWinOutputSamplePool;

// One lent sample of an output pin's allocator; goes back to its pool with its last release.
class CWinOutputSample : public CIOutputSample {
 public:
  uint32_t AddRef() override { return uint32_t(InterlockedIncrement(&refs_)); }
  uint32_t Release() override;
  uint8_t* Pointer() override {
    BYTE* pointer = nullptr;
    sample_->GetPointer(&pointer);
    return pointer;
  }
  uint32_t Size() override { return uint32_t(sample_->GetSize()); }
  HRESULT SetActualDataLength(uint32_t length) override { return sample_->SetActualDataLength(LONG(length)); }
  HRESULT SetTime(int64_t start, int64_t stop) override {
    REFERENCE_TIME a = start, b = stop;
    return sample_->SetTime(&a, &b);
  }
  HRESULT SetSyncPoint(bool sync) override { return sample_->SetSyncPoint(sync); }
  HRESULT SetDiscontinuity(bool discontinuity) override { return sample_->SetDiscontinuity(discontinuity); }
  HRESULT SetTypeSpecificPid(uint32_t pid) override;
  IMediaSample* Sample() const { return sample_; }

 private:
  friend class CWinOutputSamplePool;
  volatile LONG refs_ = 0;
  IMediaSample* sample_ = nullptr;  // one reference while lent
  CWinOutputSamplePool* pool_ = nullptr;
};

// The wrappers of one pin, recycled so that lending a sample allocates nothing.
class CWinOutputSamplePool {
 public:
  CWinOutputSamplePool() = default;
  ~CWinOutputSamplePool();
  CWinOutputSamplePool(const CWinOutputSamplePool&) = delete;
  CWinOutputSamplePool& operator=(const CWinOutputSamplePool&) = delete;

  // Wraps `sample` (taking over its reference); null when no wrapper can be had.
  CWinOutputSample* Wrap(IMediaSample* sample);
  void GiveBack(CWinOutputSample* wrapper);

 private:
  std::mutex lock_;
  std::vector<CWinOutputSample*> free_;
};
