// A benchmark's stream held in memory, on a cache-line boundary. Where a copy's source and
// destination start within their cache lines moves it by up to a half (the memory-copy floor ran
// at 19 to 23 GB/s or at 33 to 35 in the same runs, with where the heap had put its buffer), so
// the stream and the buffers the floor writes are all placed on a line of their own.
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
