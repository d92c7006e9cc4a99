// A buffer source that lends the same few buffers over and over and throws the units away:
// the fuzz targets and the benchmark run whole streams without allocating per unit.
#pragma once

#include <cstdint>
#include <vector>

#include "demux/buffer_source.h"

class RecyclingSource : public CBufferSource {
 public:
  // grant: size of every buffer (0: as requested); failEvery: every n-th GetBuffer fails (0: never).
  explicit RecyclingSource(uint32_t grant = 0, uint32_t failEvery = 0)
      : CBufferSource(true, nullptr, false), grant_(grant), failEvery_(failEvery) {}
  ~RecyclingSource() override {
    for (auto* b : free_) delete b;
  }

  HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override {
    if (failEvery_ && ++calls_ % failEvery_ == 0) return E_FAIL;
    uint32_t n = grant_ ? grant_ : *size;
    std::vector<uint8_t>* buffer;
    if (free_.empty()) {
      buffer = new std::vector<uint8_t>;
    } else {
      buffer = free_.back();
      free_.pop_back();
    }
    if (buffer->size() < n) buffer->resize(n);
    *handle = buffer;
    *data = buffer->data();
    *size = n;
    return S_OK;
  }
  HRESULT DeliverWithTimes(void*, uint8_t* data, uint32_t length, bool, const int64_t*, const int64_t*,
                           ResyncRequest*) override {
    return Take(data, length);
  }
  HRESULT Deliver(void*, uint8_t* data, uint32_t length, bool, ResyncRequest*) override { return Take(data, length); }
  HRESULT ReleaseBuffer(void* handle, uint8_t*, uint32_t) override {
    if (handle) free_.push_back(static_cast<std::vector<uint8_t>*>(handle));
    return S_OK;
  }

  // Starts a new run with the buffers it already has: a fuzz target keeps one source across its
  // inputs, so each input does not allocate and clear fresh 64 KB buffers for its parsers.
  void Restart() {
    calls_ = 0;
    units = bytes = 0;
    checksum = 0;
  }

  uint64_t units = 0;
  uint64_t bytes = 0;
  uint32_t checksum = 0;

 private:
  HRESULT Take(const uint8_t* data, uint32_t length) {
    ++units;
    bytes += length;
    if (length) checksum = checksum * 31 + data[0] + data[length - 1];
    return S_OK;
  }

  uint32_t grant_;
  uint32_t failEvery_;
  uint32_t calls_ = 0;
  std::vector<std::vector<uint8_t>*> free_;  // every parser holds a buffer of its own
};
