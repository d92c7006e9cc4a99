// Builds small MPEG-2 video elementary streams header by header, for the cases ffmpeg cannot
// make (field pictures, odd user data, cut units). Slices are a few filler bytes.
#pragma once

#include <cstdint>
#include <vector>

class EsBuilder {
 public:
  enum Type { kI = 1, kP = 2, kB = 3 };
  enum Structure { kTop = 1, kBottom = 2, kFrame = 3 };

  std::vector<uint8_t> bytes;

  EsBuilder& Code(uint8_t code) {
    Append({0x00, 0x00, 0x01, code});
    return *this;
  }
  EsBuilder& Append(std::initializer_list<uint8_t> list) {
    bytes.insert(bytes.end(), list);
    return *this;
  }
  EsBuilder& Append(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }

  // 320x240, 29.97 frames/s, no quantiser matrices; MPEG-2 adds the sequence extension.
  EsBuilder& Sequence(bool mpeg2 = true) {
    Code(0xB3).Append({0x14, 0x00, 0xF0, 0x24, 0xFF, 0xFF, 0xE0, 0x00});
    if (mpeg2) Code(0xB5).Append({0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
    return *this;
  }
  EsBuilder& Gop() { return Code(0xB8).Append({0x00, 0x08, 0x00, 0x00}); }
  EsBuilder& SequenceEnd() { return Code(0xB7); }

  // Picture header and picture coding extension.
  EsBuilder& Picture(int type, int temporal_reference, int structure = kFrame, bool coding_extension = true) {
    Code(0x00);
    Bits bits(this);
    bits.Put(uint32_t(temporal_reference), 10);
    bits.Put(uint32_t(type), 3);
    bits.Put(0xFFFF, 16);
    if (type == kP || type == kB) bits.Put(0x7, 4);
    if (type == kB) bits.Put(0x7, 4);
    bits.Put(0, 1);  // extra_bit_picture
    bits.Flush();
    if (!coding_extension) return *this;
    Code(0xB5);
    Bits ext(this);
    ext.Put(8, 4);
    ext.Put(0xFFFF, 16);  // f_codes
    ext.Put(0, 2);        // intra_dc_precision
    ext.Put(uint32_t(structure), 2);
    ext.Put(0x80, 8);  // flags, progressive_frame and so on
    ext.Put(0x80, 8);
    ext.Flush();
    return *this;
  }

  // A cc_data user data structure with the given three-byte constructs.
  EsBuilder& Captions(const std::vector<uint8_t>& constructs, uint8_t type_code = 0x03, bool process = true) {
    Code(0xB2).Append({'G', 'A', '9', '4', type_code});
    Append({uint8_t((process ? 0x40 : 0x00) | (constructs.size() / 3)), 0xFF});
    Append(constructs);
    return Append({0xFF});
  }
  // One field-1 pair.
  EsBuilder& Pair(uint8_t a, uint8_t b) { return Captions({0xFC, a, b}); }

  EsBuilder& Slice() { return Code(0x01).Append({0x12, 0x34, 0x56, 0x78, 0x9A}); }

 private:
  struct Bits {
    explicit Bits(EsBuilder* b) : owner(b) {}
    void Put(uint32_t value, int count) {
      for (int i = count - 1; i >= 0; --i) {
        acc = uint8_t(acc << 1 | ((value >> i) & 1));
        if (++used == 8) {
          owner->bytes.push_back(acc);
          acc = 0;
          used = 0;
        }
      }
    }
    void Flush() {
      if (used) owner->bytes.push_back(uint8_t(acc << (8 - used)));
      used = 0;
    }
    EsBuilder* owner;
    uint8_t acc = 0;
    int used = 0;
  };
};
