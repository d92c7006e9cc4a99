/*
 * Keeps an ordered, growable array of untyped pointers under a recursive lock; the objects pointed
 * to are not freed here.
 */
#include "demux/heap_array.h"

#include <cstdlib>
#include <cstring>

CHeapArray::~CHeapArray() { std::free(elements_); }

// A failed realloc leaves the old block valid, so elements_ and capacity_ change only on success.
// Callers hold lock_.
HRESULT CHeapArray::Resize(uint32_t capacity) {
  void* grown = std::realloc(elements_, size_t(capacity) * sizeof(void*));
  if (!grown) return E_OUTOFMEMORY;
  elements_ = static_cast<void**>(grown);
  capacity_ = capacity;
  return S_OK;
}

HRESULT CHeapArray::Insert(uint32_t index, void* element) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // An index equal to count_ appends.
  if (index > count_) return E_INVALIDARG;
  if (count_ == capacity_) {
    HRESULT hr = Resize(capacity_ ? capacity_ * kGrowth : kFirstCapacity);
    if (FAILED(hr)) return hr;
  }
  std::memmove(elements_ + index + 1, elements_ + index, (count_ - index) * sizeof(void*));
  elements_[index] = element;
  ++count_;
  return S_OK;
}

HRESULT CHeapArray::Remove(uint32_t index, void** element) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index >= count_) return E_INVALIDARG;
  if (element) *element = elements_[index];
  std::memmove(elements_ + index, elements_ + index + 1, (count_ - index - 1) * sizeof(void*));
  --count_;
  // Since count_ is at least kFirstCapacity and at most half the capacity, the smaller block is
  // never empty and still holds every element.
  if (count_ >= kFirstCapacity && count_ <= capacity_ / 2) Resize(capacity_ / 2);  // a failed shrink keeps the block
  return S_OK;
}
