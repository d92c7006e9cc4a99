// Task memory for buffers that leave the mapper inside a sample (CoTaskMemAlloc on Windows).
#pragma once

#include <cstddef>

class CIMemoryAllocator {
 public:
  virtual ~CIMemoryAllocator() = default;
  virtual void* Alloc(size_t bytes) = 0;
  virtual void Free(void* block) = 0;
};

// malloc/free; the default of the platform-free build.
CIMemoryAllocator* HeapMemoryAllocator();
