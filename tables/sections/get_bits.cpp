#include "tables/sections/get_bits.h"

#include "common/bounded_reader.h"

uint32_t GetBits(const uint8_t* data, size_t size, size_t bitOffset, unsigned width) {
  const size_t first = bitOffset / 8;
  if (!data || first >= size) return 0;
  // Only the bytes the field covers are handed to the reader.
  const size_t covered = (bitOffset % 8 + width + 7) / 8;
  BoundedReader r(data + first, covered < size - first ? covered : size - first);
  r.SkipBits(bitOffset % 8);
  const uint32_t value = r.Bits(width);
  return r.Ok() ? value : 0;
}
