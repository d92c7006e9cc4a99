// Random access over bytes in memory, as the upstream IAsyncReader gives it in pull mode.
#pragma once

#include <cstring>
#include <vector>

#include "demux/async_byte_reader.h"

class MemoryByteReader : public CIAsyncByteReader {
 public:
  explicit MemoryByteReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }  // owned by the test
  HRESULT Length(int64_t* total) override {
    *total = int64_t(bytes_.size());
    return S_OK;
  }
  HRESULT SyncRead(int64_t position, uint32_t length, uint8_t* buffer) override {
    ++reads;
    if (position < 0 || uint64_t(position) + length > bytes_.size()) return E_FAIL;
    std::memcpy(buffer, bytes_.data() + position, length);
    return S_OK;
  }
  uint32_t refs = 0;
  int reads = 0;

 private:
  std::vector<uint8_t> bytes_;
};
