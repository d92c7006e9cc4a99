/*
 * Accepts an event table only if it is current, has a single section and each event fits before
 * the CRC_32. The walk proves each length before it reads the bytes that length leads to.
 */
#include "tables/sections/section_header.h"
#include "tables/sections/section_validators.h"

namespace {

constexpr size_t kFirstEvent = 10;
constexpr size_t kEventFixedSize = 12;  // 10 bytes before the title, 2 after it

}  // namespace

bool ValidateAtscEit(const uint8_t* section, size_t length) {
  if (!SectionLengthIn(section, length, 11, 4093)) return false;
  if (section[0] != 0xCB || !CurrentNextIndicator(section)) return false;
  if (SectionNumber(section) != 0 || LastSectionNumber(section) != 0) return false;
  const size_t end = length - kSectionCrcSize;
  size_t at = kFirstEvent;
  for (unsigned i = 0; i < section[9]; ++i) {
    if (end < at || end - at < kEventFixedSize) return false;
    size_t title = section[at + 9];
    // With 20 bytes left a title may take 8, which keeps the descriptor length behind it in
    // bounds.
    if (title > end - at - kEventFixedSize) return false;
    size_t descriptors = size_t(section[at + 10 + title] & 0x0F) << 8 | section[at + 11 + title];
    if (descriptors > end - at - kEventFixedSize - title) return false;
    at += kEventFixedSize + title + descriptors;
  }
  return true;
}
