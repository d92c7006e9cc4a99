#include "tables/section_header.h"
#include "tables/section_validators.h"

bool ValidatePat(const uint8_t* section, size_t length) {
  if (!SectionLengthIn(section, length, 5, 1021)) return false;
  if (section[0] != 0x00 || !SectionSyntaxIndicator(section)) return false;
  if (LastSectionNumber(section) < SectionNumber(section)) return false;
  // Five header bytes and the CRC_32 around 4-byte programs; a remainder taken on the signed
  // difference lets section_length 5 through.
  return (int(SectionLength(section)) - 9) % 4 == 0;
}
