#include "filters/ac3_framer.h"

uint32_t Ac3Framer::FrameBytes(unsigned fscod, unsigned frmsizecod) {
  static const uint16_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                     192, 224, 256, 320, 384, 448, 512, 576, 640};
  if (frmsizecod >= 38) return 0;
  uint32_t kbps = kKbps[frmsizecod / 2];
  switch (fscod) {
    case 0:  // 48 kHz: 1,536 samples a frame
      return kbps * 4;
    case 1:  // 44.1 kHz: odd codes carry one padding word
      return (kbps * 320 / 147 + (frmsizecod & 1)) * 2;
    case 2:  // 32 kHz
      return kbps * 6;
    default:
      return 0;
  }
}

void Ac3Framer::Reset() {
  fed_ = 0;
  synced_ = false;
  next_ = 0;
  have_ = 0;
  starts_.clear();
}

void Ac3Framer::Feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint64_t at = fed_ + i;
    if (synced_ && have_ == 0 && at < next_) continue;  // inside a frame
    if (have_ == 0) {
      if (data[i] != 0x0B) {
        synced_ = false;
        continue;
      }
      headerStart_ = at;
    }
    header_[have_++] = data[i];
    if (have_ == 2 && header_[1] != 0x77) {
      // Not a syncword: this byte may begin one.
      synced_ = false;
      have_ = 0;
      if (data[i] == 0x0B) {
        header_[have_++] = data[i];
        headerStart_ = at;
      }
      continue;
    }
    if (have_ < 5) continue;
    have_ = 0;
    uint32_t bytes = FrameBytes(header_[4] >> 6, header_[4] & 0x3F);
    if (bytes == 0) {
      synced_ = false;
      continue;
    }
    synced_ = true;
    next_ = headerStart_ + bytes;
    starts_.push_back(headerStart_);
  }
  fed_ += size;
}

void Ac3Framer::Forget(uint64_t position) {
  while (!starts_.empty() && starts_.front() < position) starts_.pop_front();
}

unsigned Ac3Framer::FramesIn(uint64_t begin, uint64_t end, uint64_t* first) const {
  unsigned count = 0;
  *first = 0;
  for (uint64_t start : starts_) {
    if (start >= end) break;
    if (start >= begin && count++ == 0) *first = start;
  }
  // In sync, the next frame starts where the last one ends, though its header is not all here.
  bool known = !starts_.empty() && starts_.back() >= next_;
  if (synced_ && !known && next_ >= begin && next_ < end && next_ + 5 > fed_) {
    if (count++ == 0) *first = next_;
  }
  return count;
}
