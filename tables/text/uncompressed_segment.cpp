/*
 * Expands an uncompressed segment to UTF-16 by a route chosen from its mode: the SCSU decoder,
 * big-endian units, or a fixed high byte put before each text byte.
 */
#include "tables/text/uncompressed_segment.h"

#include "common/bounded_reader.h"
#include "tables/text/scsu_decoder.h"

namespace {

bool SelectsPage(uint8_t mode) {
  return mode <= 0x06 || (mode >= 0x09 && mode <= 0x10) || (mode >= 0x20 && mode <= 0x27) ||
         (mode >= 0x30 && mode <= 0x33);
}

}  // namespace

bool IsReadableMode(uint8_t mode) { return SelectsPage(mode) || mode == 0x3E || mode == 0x3F; }

size_t DecodeUncompressedSegment(char16_t* dest, size_t capacity, const uint8_t* bytes, size_t count, uint8_t mode) {
  size_t written = 0;
  if (mode == 0x3E) return DecodeScsu(dest, capacity, bytes, count);
  if (mode == 0x3F) {
    // Big-endian UTF-16; an odd last byte is no unit.
    BoundedReader units(bytes, count);
    while (units.Remaining() >= 2 && written < capacity) dest[written++] = char16_t(units.U16());
    return written;
  }
  bool page = SelectsPage(mode);
  for (size_t i = 0; i < count && written < capacity; ++i) {
    // The mode itself is the high byte: mode 0x04 with byte 0x30 gives U+0430.
    dest[written++] = page ? char16_t(mode << 8 | bytes[i]) : u'?';
  }
  return written;
}
