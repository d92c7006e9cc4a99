// A byte and bit cursor over (pointer, length) for every parser of outside input.
//
// It never reads past its end: a read that does not fit returns 0, moves the cursor to the end
// and sets a sticky flag. A parser reads its fields straight through and checks Overrun() once
// at the end instead of counting lengths by hand. Multi-byte fields are big-endian, as in
// MPEG-2 and the broadcast tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class BoundedReader {
 public:
  BoundedReader() = default;
  BoundedReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  // Reads past the end happened at some point.
  bool Overrun() const { return overrun_; }
  bool Ok() const { return !overrun_; }

  size_t Size() const { return size_; }
  // Whole bytes consumed (a partly read byte counts as consumed).
  size_t Position() const { return (bit_ + 7) / 8; }
  size_t BitPosition() const { return bit_; }
  // Whole bytes left from the next byte boundary.
  size_t Remaining() const { return size_ - Position(); }
  size_t RemainingBits() const { return size_ * 8 - bit_; }
  bool AtEnd() const { return bit_ >= size_ * 8; }
  bool ByteAligned() const { return (bit_ & 7) == 0; }
  const uint8_t* Data() const { return data_; }
  // The next whole byte (after any partly read one).
  const uint8_t* Current() const { return data_ + Position(); }

  void AlignToByte() { bit_ = Position() * 8; }

  // A field of 1 to 32 bits, most significant bit first.
  uint32_t Bits(unsigned count) {
    if (count == 0 || count > 32 || count > RemainingBits()) return Fail();
    uint32_t value = 0;
    size_t bit = bit_;
    unsigned left = count;
    while (left > 0) {
      unsigned used = unsigned(bit & 7);
      unsigned avail = 8 - used;
      unsigned take = left < avail ? left : avail;
      uint32_t byte = data_[bit >> 3];
      value = (value << take) | ((byte >> (avail - take)) & ((1u << take) - 1));
      bit += take;
      left -= take;
    }
    bit_ = bit;
    return value;
  }
  bool Bit() { return Bits(1) != 0; }
  void SkipBits(size_t count) {
    if (count > RemainingBits()) {
      Fail();
      return;
    }
    bit_ += count;
  }

  uint8_t U8() { return ByteAligned() && bit_ + 8 <= size_ * 8 ? data_[(bit_ += 8) / 8 - 1] : uint8_t(Bits(8)); }
  uint16_t U16() { return uint16_t(Bytes(2)); }
  uint32_t U24() { return Bytes(3); }
  uint32_t U32() { return Bytes(4); }
  uint64_t U64() {
    uint64_t hi = U32();
    return (hi << 32) | U32();
  }
  // Little-endian fields (settings file, Windows structures).
  uint16_t U16LE() {
    uint16_t lo = U8();
    return uint16_t(lo | U8() << 8);
  }
  uint32_t U32LE() {
    uint32_t lo = U16LE();
    return lo | uint32_t(U16LE()) << 16;
  }
  uint64_t U64LE() {
    uint64_t lo = U32LE();
    return lo | uint64_t(U32LE()) << 32;
  }

  void Skip(size_t bytes) {
    AlignToByte();
    if (bytes > Remaining()) {
      Fail();
      return;
    }
    bit_ += bytes * 8;
  }

  // Pointer to the next `bytes` whole bytes and moves past them; null (and the flag) when they
  // are not all there.
  const uint8_t* Take(size_t bytes) {
    AlignToByte();
    if (bytes > Remaining()) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = data_ + bit_ / 8;
    bit_ += bytes * 8;
    return p;
  }

  // Copies `bytes` bytes out; what is not there is zero-filled and the flag set.
  bool Read(void* out, size_t bytes) {
    const uint8_t* p = Take(bytes);
    if (p) {
      if (bytes) std::memcpy(out, p, bytes);
      return true;
    }
    if (bytes) std::memset(out, 0, bytes);
    return false;
  }

  // A reader over the next `bytes` bytes; this cursor moves past them. When fewer are left, the
  // sub-reader covers what is left and both carry the flag.
  BoundedReader Sub(size_t bytes) {
    AlignToByte();
    size_t avail = Remaining();
    BoundedReader sub(data_ + bit_ / 8, bytes <= avail ? bytes : avail);
    if (bytes > avail) {
      sub.overrun_ = true;
      Fail();
    } else {
      bit_ += bytes * 8;
    }
    return sub;
  }

  // Looks at a byte without moving; 0 (no flag) past the end.
  uint8_t Peek(size_t offset = 0) const {
    size_t p = Position() + offset;
    return p < size_ ? data_[p] : 0;
  }

 private:
  uint32_t Fail() {
    overrun_ = true;
    bit_ = size_ * 8;
    return 0;
  }
  uint32_t Bytes(unsigned n) {
    if (!ByteAligned()) return Bits(n * 8);
    if (size_t(n) * 8 > RemainingBits()) return Fail();
    const uint8_t* p = data_ + bit_ / 8;
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    bit_ += size_t(n) * 8;
    return v;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t bit_ = 0;
  bool overrun_ = false;
};
