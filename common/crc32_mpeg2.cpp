/*
 * Computes the checksum eight bytes at a time from tables built at compile time, then finishes the
 * remainder bytewise.
 */
#include "common/crc32_mpeg2.h"

#include <array>

namespace {

// Slicing-by-8 tables: the demultiplexer and the section buffer check a CRC on every section.
struct CrcTables {
  std::array<std::array<uint32_t, 256>, 8> t{};
  constexpr CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
};

constexpr CrcTables kTables;

}  // namespace

uint32_t Crc32Mpeg2(const uint8_t* data, size_t size, uint32_t crc) {
  const auto& t = kTables.t;
  while (size >= 8) {
    // The running value folds into the first four bytes. Data[0] has seven bytes after it, hence
    // t[7], down to t[0] for data[7].
    uint32_t hi = crc ^ (uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^ t[3][data[4]] ^
          t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    data += 8;
    size -= 8;
  }
  while (size--) crc = (crc << 8) ^ t[0][((crc >> 24) ^ *data++) & 0xFF];
  return crc;
}
