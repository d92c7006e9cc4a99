// The growable pointer array behind the controller's mapping table: doubles when full (first 4
// elements), halves when at most half full, with a lock of its own.
#pragma once

#include <cstdint>
#include <mutex>

#include "demux/demux_hresult.h"

class CHeapArray {
 public:
  static constexpr uint32_t kFirstCapacity = 4;
  static constexpr uint32_t kGrowth = 2;

  CHeapArray() = default;
  CHeapArray(const CHeapArray&) = delete;
  CHeapArray& operator=(const CHeapArray&) = delete;
  ~CHeapArray();

  // E_INVALIDARG for an index above the count, E_OUTOFMEMORY when the array cannot grow.
  HRESULT Insert(uint32_t index, void* element);
  HRESULT Append(void* element) { return Insert(Count(), element); }
  // E_INVALIDARG for an index at or above the count.
  HRESULT Remove(uint32_t index, void** element);

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  void* At(uint32_t index) const { return index < count_ ? elements_[index] : nullptr; }
  void** Elements() { return elements_; }
  std::recursive_mutex& Lock() { return lock_; }

 private:
  HRESULT Resize(uint32_t capacity);

  void** elements_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  std::recursive_mutex lock_;
};
