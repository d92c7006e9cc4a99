// A benchmark's stream held in memory, on a cache-line boundary. Where a buffer starts within
// its cache line moves a pass over it by a third (a copy runs at 23 to 38 GB/s on the same
// machine with its source or destination 16 or 48 bytes into a line), so the stream and the
// buffers the memory-copy floor writes are all placed on a line of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}

  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};

using StreamBytes = std::vector<uint8_t, CacheLineAllocator<uint8_t>>;

// The whole file, or nothing when it cannot be opened or read.
inline StreamBytes ReadStreamFile(const char* path) {
  StreamBytes data;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return data;
  constexpr size_t kChunk = size_t(1) << 20;
  size_t n;
  do {
    const size_t at = data.size();
    data.resize(at + kChunk);
    n = std::fread(data.data() + at, 1, kChunk, f);
    data.resize(at + n);
  } while (n > 0);
  if (std::ferror(f)) data.clear();
  std::fclose(f);
  return data;
}
