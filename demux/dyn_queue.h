// A ring queue of pointers stored in blocks of 30: pushing onto a full ring inserts a fresh
// block at the head's block, so the order stays and nothing already stored moves.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// A growable array of block pointers: 5 entries first, then doubling.
template <typename T>
class CTDynArray {
 public:
  CTDynArray() = default;
  CTDynArray(const CTDynArray&) = delete;
  CTDynArray& operator=(const CTDynArray&) = delete;
  ~CTDynArray() { std::free(items_); }

  uint32_t Count() const { return count_; }
  T& operator[](uint32_t i) { return items_[i]; }
  // Inserts at `index` (0..Count); false when the array cannot grow.
  bool Insert(uint32_t index, T value) {
    if (count_ == capacity_) {
      uint32_t capacity = capacity_ ? capacity_ * 2 : 5;
      T* grown = static_cast<T*>(std::realloc(items_, sizeof(T) * capacity));
      if (!grown) return false;
      items_ = grown;
      capacity_ = capacity;
    }
    std::memmove(items_ + index + 1, items_ + index, sizeof(T) * (count_ - index));
    items_[index] = value;
    ++count_;
    return true;
  }

 private:
  T* items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

template <typename T, uint32_t BlockSize = 30>
class CTDynQueue {
 public:
  static constexpr uint32_t kErrorNotEnoughMemory = 8;
  static constexpr uint32_t kErrorGenFailure = 31;
  static constexpr uint32_t kMaxCount = 0x7FFFFFFF;

  CTDynQueue() = default;
  CTDynQueue(const CTDynQueue&) = delete;
  CTDynQueue& operator=(const CTDynQueue&) = delete;
  ~CTDynQueue() {
    for (uint32_t i = 0; i < blocks_.Count(); ++i) delete[] blocks_[i];
  }

  uint32_t Count() const { return count_; }
  bool Full() const { return count_ >= kMaxCount; }

  // 0, or kErrorNotEnoughMemory.
  uint32_t Push(T value) {
    if (Full()) return kErrorNotEnoughMemory;
    uint32_t capacity = blocks_.Count() * BlockSize;
    if (count_ == capacity) {
      // The new block goes in where the head's block is. The elements that block held before
      // the head (the newest ones) are copied into the new block, so the free slots now follow
      // them and the ring keeps its order.
      T* block = new (std::nothrow) T[BlockSize];
      if (!block) return kErrorNotEnoughMemory;
      uint32_t at = capacity ? head_ / BlockSize : 0;
      if (!blocks_.Insert(at, block)) {
        delete[] block;
        return kErrorNotEnoughMemory;
      }
      if (capacity) {
        uint32_t offset = head_ % BlockSize;
        std::memcpy(block, blocks_[at + 1], sizeof(T) * offset);
        head_ += BlockSize;
      }
    }
    uint32_t capacityNow = blocks_.Count() * BlockSize;
    uint32_t tail = (head_ + count_) % capacityNow;
    Slot(tail) = value;
    ++count_;
    return 0;
  }

  // 0, or kErrorGenFailure when empty.
  uint32_t Pop(T* value) {
    if (count_ == 0) return kErrorGenFailure;
    *value = Slot(head_);
    head_ = (head_ + 1) % (blocks_.Count() * BlockSize);
    --count_;
    return 0;
  }

  // The i-th element from the head (0 is the oldest).
  T& At(uint32_t i) { return Slot((head_ + i) % (blocks_.Count() * BlockSize)); }

 private:
  T& Slot(uint32_t index) { return blocks_[index / BlockSize][index % BlockSize]; }

  CTDynArray<T*> blocks_;
  uint32_t count_ = 0;
  uint32_t head_ = 0;
};
