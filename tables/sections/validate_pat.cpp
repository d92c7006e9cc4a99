#include "tables/sections/section_header.h"
#include "tables/sections/section_validators.h"

bool ValidatePat(const uint8_t* section, size_t length) {
  // At least the header and the CRC_32 (section_length 9): a shorter one would make the program
  // count negative.
  if (!SectionLengthIn(section, length, 9, 1021)) return false;
  if (section[0] != 0x00 || !SectionSyntaxIndicator(section)) return false;
  if (LastSectionNumber(section) < SectionNumber(section)) return false;
  return (SectionLength(section) - 9) % 4 == 0;  // whole 4-byte programs
}
