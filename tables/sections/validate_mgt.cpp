/*
 * Accepts a current, single-section master guide table when as many entries as it announces fit
 * before the CRC_32.
 */
#include "tables/sections/section_header.h"
#include "tables/sections/section_validators.h"

namespace {

constexpr size_t kFirstEntry = 11;
constexpr size_t kEntryFixedSize = 11;

}  // namespace

bool ValidateMgt(const uint8_t* section, size_t length) {
  if (!SectionLengthIn(section, length, 36, 4093)) return false;
  if (!CurrentNextIndicator(section) || SectionNumber(section) != 0 || LastSectionNumber(section) != 0) return false;
  unsigned tablesDefined = unsigned(section[9]) << 8 | section[10];
  if (tablesDefined < 2 || tablesDefined > 370) return false;
  const size_t end = length - kSectionCrcSize;
  size_t at = kFirstEntry;
  for (unsigned i = 0; i < tablesDefined; ++i) {
    if (end < at || end - at < kEntryFixedSize) return false;
    size_t descriptors = size_t(section[at + 9] & 0x0F) << 8 | section[at + 10];
    // The test above keeps this unsigned subtraction from wrapping. With 15 bytes left,
    // descriptors of up to 4 bytes pass.
    if (descriptors > end - at - kEntryFixedSize) return false;
    at += kEntryFixedSize + descriptors;
  }
  return true;
}
