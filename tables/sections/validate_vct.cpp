/*
 * Walks the channel entries of a current virtual channel table, terrestrial or cable, and refuses
 * it if one reaches into the CRC_32.
 */
#include "tables/sections/section_header.h"
#include "tables/sections/section_validators.h"

namespace {

constexpr size_t kFirstEntry = 10;
constexpr size_t kEntryFixedSize = 32;

}  // namespace

bool ValidateVct(const uint8_t* section, size_t length) {
  if (!SectionLengthIn(section, length, 13, 1021)) return false;
  if ((section[0] != 0xC8 && section[0] != 0xC9) || !CurrentNextIndicator(section)) return false;
  if (LastSectionNumber(section) < SectionNumber(section)) return false;
  const size_t end = length - kSectionCrcSize;
  size_t at = kFirstEntry;
  for (unsigned i = 0; i < section[9]; ++i) {
    if (end < at || end - at < kEntryFixedSize) return false;
    // The length has 10 bits, so the upper six of the first byte are masked off: 0xFD 0x04 gives
    // 260.
    size_t descriptors = size_t(section[at + 30] & 0x03) << 8 | section[at + 31];
    if (descriptors > end - at - kEntryFixedSize) return false;
    at += kEntryFixedSize + descriptors;
  }
  return true;
}
