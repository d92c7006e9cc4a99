// Fields of the long section header shared by the validators.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSectionCrcSize = 4;

inline size_t SectionLength(const uint8_t* section) { return size_t(section[1] & 0x0F) << 8 | section[2]; }
inline bool SectionSyntaxIndicator(const uint8_t* section) { return section[1] & 0x80; }
inline bool CurrentNextIndicator(const uint8_t* section) { return section[5] & 0x01; }
inline uint8_t SectionVersion(const uint8_t* section) { return (section[5] >> 1) & 0x1F; }
inline uint8_t SectionNumber(const uint8_t* section) { return section[6]; }
inline uint8_t LastSectionNumber(const uint8_t* section) { return section[7]; }

// length = section_length + 3 with section_length in [low, high]; also makes the header bytes
// read by the helpers above safe to read.
inline bool SectionLengthIn(const uint8_t* section, size_t length, size_t low, size_t high) {
  if (!section || length < 3) return false;
  size_t sectionLength = SectionLength(section);
  return length == sectionLength + 3 && sectionLength >= low && sectionLength <= high;
}
