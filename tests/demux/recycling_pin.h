// An output pin for benchmarks and fuzzing: lends the same few samples over and over and only
// counts what it is given.
#pragma once

#include <vector>

#include "demux/mapped_pin.h"

// A sample travels in a circle: GetDeliveryBuffer lends it with one reference, and the last
// Release puts it back on the free list. The pin owns the samples throughout.
class RecyclingPin : public CIMappedPin {
 public:
  class Sample : public CIOutputSample {
   public:
    Sample(RecyclingPin* pin, uint32_t size) : pin_(pin), buffer_(size) {}
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
      // The sample is not deleted here, and its buffer, length and start time keep their old
      // contents for the next borrower.
      if (--refs_ == 0) pin_->free_.push_back(this);
      return refs_;
    }
    uint8_t* Pointer() override { return buffer_.data(); }
    uint32_t Size() override { return uint32_t(buffer_.size()); }
    HRESULT SetActualDataLength(uint32_t length) override {
      actual = length;
      return S_OK;
    }
    HRESULT SetTime(int64_t start, int64_t) override {
      this->start = start;
      return S_OK;
    }
    HRESULT SetSyncPoint(bool) override { return S_OK; }
    HRESULT SetDiscontinuity(bool) override { return S_OK; }
    HRESULT SetTypeSpecificPid(uint32_t) override { return S_OK; }

    uint32_t refs_ = 0;
    uint32_t actual = 0;
    int64_t start = -1;

   private:
    RecyclingPin* pin_;
    std::vector<uint8_t> buffer_;
  };

  explicit RecyclingPin(bool sections = false, uint32_t size = 65536) : sections_(sections), size_(size) {}
  ~RecyclingPin() override {
    // This includes samples still lent out, so none may be used or released after the pin is gone.
    for (Sample* s : all_) delete s;
  }
  // The pin's lifetime is not counted; whoever created it destroys it.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  bool IsSectionsPin() override { return sections_; }
  HRESULT GetDeliveryBuffer(CIOutputSample** sample) override {
    Sample* s;
    if (free_.empty()) {
      s = new Sample(this, size_);
      all_.push_back(s);
    } else {
      // The sample returned last is lent first, so a caller that holds one at a time only ever
      // causes one allocation.
      s = free_.back();
      free_.pop_back();
    }
    s->refs_ = 1;
    *sample = s;
    return S_OK;
  }
  HRESULT DeliverSample(CIOutputSample* sample) override {
    ++samples;
    // Adds the length last set on the sample, so SetActualDataLength has to come before delivery.
    // No reference is taken or dropped here.
    bytes += static_cast<Sample*>(sample)->actual;
    return S_OK;
  }
  HRESULT DeliverBeginFlush() override { return S_OK; }
  HRESULT DeliverEndFlush() override { return S_OK; }

  uint64_t samples = 0;
  uint64_t bytes = 0;

 private:
  friend class Sample;
  bool sections_;
  uint32_t size_;
  std::vector<Sample*> all_;
  std::vector<Sample*> free_;
};
