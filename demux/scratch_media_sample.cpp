/*
 * Holds one copied piece per object: Copy runs once, and the Release that drops the last reference
 * deletes the object and frees its buffer.
 */
#include "demux/scratch_media_sample.h"

#include <cstring>

CScratchMediaSample::~CScratchMediaSample() {
  if (buffer_) allocator_->Free(buffer_);
}

uint32_t CScratchMediaSample::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool CScratchMediaSample::Copy(const uint8_t* data, uint32_t length) {
  buffer_ = static_cast<uint8_t*>(allocator_->Alloc(length));
  if (!buffer_) return false;
  std::memcpy(buffer_, data, length);
  length_ = length;
  return true;
}
