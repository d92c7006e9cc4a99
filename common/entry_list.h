// A list of at most Capacity entries stored inline: the loops of a decoded table section, whose
// size the section's own length bounds. Nothing is allocated; storage beyond size() is left
// uninitialised, so a decoder's output costs nothing until it is filled.
#pragma once

#include <cstddef>
#include <type_traits>

template <typename T, size_t Capacity>
class EntryList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  EntryList() {}  // leaves the entries uninitialised
  EntryList(const EntryList& other) { *this = other; }
  EntryList& operator=(const EntryList& other) {
    count_ = other.count_;
    for (size_t i = 0; i < count_; ++i) items_[i] = other.items_[i];
    return *this;
  }

  static constexpr size_t capacity() { return Capacity; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }

  // A value-initialised entry at the end; null when the list is full.
  T* Add() {
    if (count_ == Capacity) return nullptr;
    items_[count_] = T{};
    return &items_[count_++];
  }

  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + count_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + count_; }

 private:
  size_t count_ = 0;
  T items_[Capacity];
};
