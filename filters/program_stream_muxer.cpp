#include "filters/program_stream_muxer.h"

#include "filters/ac3_framer.h"

namespace {

constexpr size_t kPackHeader = 14;
constexpr size_t kPesHeader = 9;  // start code, stream id, length, two flag bytes, header length
constexpr size_t kPts = 5;
constexpr size_t kPaddingHeader = 6;
constexpr uint32_t kMuxRate = 25200;  // 10.08 Mbit/s in units of 50 bytes a second

}  // namespace

void ProgramStreamMuxer::PutPack(int64_t scr) {
  uint64_t base = uint64_t(scr < 0 ? 0 : scr) / 300 % (uint64_t(1) << 33), ext = uint64_t(scr < 0 ? 0 : scr) % 300;
  const uint8_t pack[kPackHeader] = {0x00,
                                     0x00,
                                     0x01,
                                     0xBA,
                                     uint8_t(0x44 | (base >> 27 & 0x38) | (base >> 28 & 0x03)),
                                     uint8_t(base >> 20),
                                     uint8_t((base >> 12 & 0xF8) | 0x04 | (base >> 13 & 0x03)),
                                     uint8_t(base >> 5),
                                     uint8_t((base << 3 & 0xF8) | 0x04 | (ext >> 7 & 0x03)),
                                     uint8_t(ext << 1 | 1),
                                     uint8_t(kMuxRate >> 14),
                                     uint8_t(kMuxRate >> 6),
                                     uint8_t(kMuxRate << 2 | 3),
                                     0xF8};
  out.insert(out.end(), pack, pack + kPackHeader);
  position_ += kPackHeader;
}

void ProgramStreamMuxer::PutPes(uint8_t streamId, const uint8_t* sub, size_t subSize, const uint8_t* data, size_t size,
                                int64_t pts, size_t stuffing) {
  size_t headerData = (pts >= 0 ? kPts : 0) + stuffing;
  size_t length = 3 + headerData + subSize + size;
  Put(0x00);
  Put(0x00);
  Put(0x01);
  Put(streamId);
  Put(uint8_t(length >> 8));
  Put(uint8_t(length));
  Put(0x81);  // '10', original
  Put(pts >= 0 ? 0x80 : 0x00);
  Put(uint8_t(headerData));
  if (pts >= 0) {
    uint64_t t = uint64_t(pts) / 300 % (uint64_t(1) << 33);
    Put(uint8_t(0x21 | (t >> 29 & 0x0E)));
    Put(uint8_t(t >> 22));
    Put(uint8_t(t >> 14 | 1));
    Put(uint8_t(t >> 7));
    Put(uint8_t(t << 1 | 1));
  }
  out.insert(out.end(), stuffing, 0xFF);
  out.insert(out.end(), sub, sub + subSize);
  out.insert(out.end(), data, data + size);
  position_ += kPesHeader + headerData + subSize + size;
}

void ProgramStreamMuxer::PutPadding(size_t total) {
  size_t length = total - kPaddingHeader;
  Put(0x00);
  Put(0x00);
  Put(0x01);
  Put(0xBE);
  Put(uint8_t(length >> 8));
  Put(uint8_t(length));
  out.insert(out.end(), length, 0xFF);
  position_ += total;
}

void ProgramStreamMuxer::PadBlock(int64_t scr) {
  size_t room = kBlockBytes - position_ % kBlockBytes;
  if (room == kBlockBytes) return;
  // A channel info packet runs at most ~520 bytes into a block, so the pack always fits.
  PutPack(scr);
  PutPadding(room - kPackHeader);
}

void ProgramStreamMuxer::Video(const uint8_t* data, size_t size, int64_t pts, int64_t scr) {
  while (size > 0) {
    size_t header = kPackHeader + kPesHeader + (pts >= 0 ? kPts : 0);
    size_t n = size < kBlockBytes - header ? size : kBlockBytes - header;
    size_t left = kBlockBytes - header - n;
    size_t stuffing = left < kPaddingHeader ? left : 0;  // too little for a padding packet
    PutPack(scr);
    PutPes(0xE0, nullptr, 0, data, n, pts, stuffing);
    if (left >= kPaddingHeader) PutPadding(left);
    data += n;
    size -= n;
    pts = -1;
  }
}

void ProgramStreamMuxer::Ac3(const uint8_t* data, size_t size, int64_t pts, int64_t scr, const Ac3Framer& framer,
                             uint64_t streamPosition) {
  while (size > 0) {
    size_t header = kPackHeader + kPesHeader + (pts >= 0 ? kPts : 0) + 4;
    size_t n = size < kBlockBytes - header ? size : kBlockBytes - header;
    size_t left = kBlockBytes - header - n;
    size_t stuffing = left < kPaddingHeader ? left : 0;
    // Sub-stream 0x80: frames starting here, and where the first one starts counted from the
    // last byte of this pointer (1 is the byte right after it).
    uint64_t first = 0;
    unsigned frames = framer.FramesIn(streamPosition, streamPosition + n, &first);
    uint16_t pointer = frames ? uint16_t(first - streamPosition + 1) : 0;
    const uint8_t sub[4] = {0x80, uint8_t(frames > 255 ? 255 : frames), uint8_t(pointer >> 8), uint8_t(pointer)};
    PutPack(scr);
    PutPes(0xBD, sub, 4, data, n, pts, stuffing);
    if (left >= kPaddingHeader) PutPadding(left);
    data += n;
    size -= n;
    streamPosition += n;
    pts = -1;
  }
}

void ProgramStreamMuxer::Text(const uint8_t* data, size_t size, int64_t pts, int64_t scr) {
  static const uint8_t kSub[1] = {0x1F};
  while (size > 0) {
    size_t n = size < kMaxTextBytes ? size : kMaxTextBytes;
    size_t total = kPackHeader + kPesHeader + (pts >= 0 ? kPts : 0) + 1 + n;
    size_t left = total <= kBlockBytes ? kBlockBytes - total : 0;
    size_t stuffing = left < kPaddingHeader ? left : 0;
    PutPack(scr);
    PutPes(0xBD, kSub, 1, data, n, pts, stuffing);
    if (left >= kPaddingHeader) PutPadding(left);
    PadBlock(scr);  // after a packet that ran into the next block
    data += n;
    size -= n;
    pts = -1;
  }
}
