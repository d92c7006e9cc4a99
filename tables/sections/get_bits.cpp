#include "tables/sections/get_bits.h"

uint32_t GetBits(const uint8_t* data, size_t size, size_t bitOffset, unsigned width) {
  if (!data || width == 0 || width > 32) return 0;
  size_t first = bitOffset / 8;
  unsigned shift = unsigned(bitOffset % 8);
  size_t bytes = (shift + width + 7) / 8;  // at most 5
  if (first >= size || bytes > size - first) return 0;
  uint64_t accumulator = 0;
  for (size_t i = 0; i < bytes; ++i) accumulator = accumulator << 8 | data[first + i];
  accumulator >>= bytes * 8 - shift - width;
  return uint32_t(accumulator & ((uint64_t(1) << width) - 1));
}
