#include "tables/section_fields.h"

uint32_t GetBits(const uint8_t* data, uint32_t bitOffset, uint32_t width) {
  if (width == 0 || width > 32) return 0;
  const uint8_t* p = data + bitOffset / 8;
  uint32_t shift = bitOffset % 8;
  uint32_t bytes = (shift + width + 7) / 8;  // up to 5 for a 32-bit field off a byte boundary
  uint64_t acc = 0;
  for (uint32_t i = 0; i < bytes; ++i) acc = acc << 8 | p[i];
  uint32_t tail = bytes * 8 - shift - width;
  return uint32_t((acc >> tail) & ((uint64_t(1) << width) - 1));
}
