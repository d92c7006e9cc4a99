/*
 * Serves buffers from the C heap through one shared allocator object.
 */
#include "demux/memory_allocator.h"

#include <cstdlib>

namespace {

class MallocAllocator : public CIMemoryAllocator {
 public:
  // malloc(0) may return null, so one byte is requested instead and null always means failure.
  void* Alloc(size_t bytes) override { return std::malloc(bytes ? bytes : 1); }
  void Free(void* block) override { std::free(block); }
};

}  // namespace

CIMemoryAllocator* HeapMemoryAllocator() {
  static MallocAllocator allocator;
  return &allocator;
}
