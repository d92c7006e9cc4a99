// Ac3Framer: finds where AC-3 frames start in a stream fed in pieces of any size, from each
// frame's sync information (syncword 0x0B77, sample rate code, frame size code). The positions
// count bytes from the first byte fed. A program-stream writer fills the AC-3 sub-stream header
// of each packet (frames starting in it, where the first one starts) from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class Ac3Framer {
 public:
  // The frame size in bytes for a sample rate code and frame size code; 0 when reserved.
  static uint32_t FrameBytes(unsigned fscod, unsigned frmsizecod);

  void Feed(const uint8_t* data, size_t size);
  void Reset();
  uint64_t BytesFed() const { return fed_; }
  // Frames that start in [begin, end), and where the first of them starts (or 0 when none); in
  // sync, a frame whose header has not all been fed yet counts where it must start.
  unsigned FramesIn(uint64_t begin, uint64_t end, uint64_t* first) const;
  // Forgets the frames that start before `position` (nothing will ask for them again).
  void Forget(uint64_t position);

 private:
  uint64_t fed_ = 0;
  bool synced_ = false;
  uint64_t next_ = 0;  // where the next frame starts while in sync
  uint8_t header_[5] = {};
  unsigned have_ = 0;         // header bytes gathered
  uint64_t headerStart_ = 0;  // where the header being gathered starts
  std::deque<uint64_t> starts_;
};
