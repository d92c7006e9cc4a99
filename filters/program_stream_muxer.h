// ProgramStreamMuxer: writes elementary-stream units as an MPEG-2 program stream the way the
// program-stream reader and the recording playback source read it. Every 2,048-byte block of
// the file holds a pack header: units go out in packs of exactly 2,048 bytes (a PES packet and,
// where it does not fill the pack, a padding packet), except a channel info sample, which stays
// whole in one PES packet and may run into the next block; a pack of padding then fills that
// block. Video is stream 0xE0; AC-3 is private stream 1 with its sub-stream header (0x80,
// frames starting in the packet, pointer to the first); channel info is sub-stream 0x1F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Ac3Framer;

class ProgramStreamMuxer {
 public:
  static constexpr size_t kBlockBytes = 2048;
  // The largest channel info sample kept in one packet; larger ones are cut.
  static constexpr size_t kMaxTextBytes = 2540;

  // A new file: the next pack starts at its first byte.
  void StartFile() { position_ = 0; }
  // Bytes written since the file began.
  uint64_t Position() const { return position_; }

  // `pts` is the unit's presentation time (27 MHz, -1 none), carried by its first packet; `scr`
  // the pack clock of its packs.
  void Video(const uint8_t* data, size_t size, int64_t pts, int64_t scr);
  // `streamPosition` is where the unit starts in the AC-3 stream the framer was fed.
  void Ac3(const uint8_t* data, size_t size, int64_t pts, int64_t scr, const Ac3Framer& framer,
           uint64_t streamPosition);
  void Text(const uint8_t* data, size_t size, int64_t pts, int64_t scr);

  // What the calls produced; the caller writes it out and clears it.
  std::vector<uint8_t> out;

 private:
  void PutPack(int64_t scr);
  // One PES packet; `stuffing` bytes of 0xFF end its header.
  void PutPes(uint8_t streamId, const uint8_t* sub, size_t subSize, const uint8_t* data, size_t size, int64_t pts,
              size_t stuffing);
  void PutPadding(size_t total);
  // Fills the block with a pack of padding, unless it is already full.
  void PadBlock(int64_t scr);
  void Put(uint8_t byte) { out.push_back(byte); }

  uint64_t position_ = 0;
};
