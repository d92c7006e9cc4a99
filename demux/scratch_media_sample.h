// Stands in for the input sample when a program-stream piece lies in the mapper's carry-over:
// it owns a task-memory copy of the piece, freed with the last reference.
#pragma once

#include <atomic>
#include <cstdint>

#include "demux/input_sample.h"
#include "demux/memory_allocator.h"

class CScratchMediaSample : public CInputSample {
 public:
  CScratchMediaSample(CIMemoryAllocator* allocator) : allocator_(allocator) {}
  CScratchMediaSample(const CScratchMediaSample&) = delete;
  CScratchMediaSample& operator=(const CScratchMediaSample&) = delete;

  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;

  // Copies `length` bytes into a buffer of its own; false when that cannot be allocated.
  bool Copy(const uint8_t* data, uint32_t length);
  const uint8_t* Buffer() const { return buffer_; }
  uint32_t Length() const { return length_; }

 private:
  ~CScratchMediaSample() override;

  std::atomic<uint32_t> refs_{1};
  CIMemoryAllocator* allocator_;
  uint8_t* buffer_ = nullptr;
  uint32_t length_ = 0;
};
