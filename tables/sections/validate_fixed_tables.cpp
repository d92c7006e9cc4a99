// Whole-section checks, and the tables whose handlers read fixed offsets only.
#include "tables/sections/section_header.h"
#include "tables/sections/section_validators.h"

bool ValidateSectionLength(const uint8_t* section, size_t length) {
  return SectionLengthIn(section, length, 0, 0x0FFF);
}

bool ValidateStt(const uint8_t* section, size_t length) {
  return SectionLengthIn(section, length, 17, 1021) && section[0] == 0xCD;
}

bool ValidateEtt(const uint8_t* section, size_t length) {
  return SectionLengthIn(section, length, 14, 4093) && section[0] == 0xCC;
}
