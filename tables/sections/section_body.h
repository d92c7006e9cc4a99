// The start of every long-form decoder: the header, and a reader over the bytes between the
// header and the CRC_32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bounded_reader.h"
#include "common/psi_section.h"

// True for a whole long-form section: section_syntax_indicator 1, `length` = section_length + 3
// and room for the header and the CRC_32. `header` is filled as far as the bytes allow; `body`
// covers bytes 8 to length - 4 when true.
inline bool OpenSectionBody(const uint8_t* section, size_t length, SectionHeader& header, BoundedReader& body) {
  BoundedReader r(section, length);
  if (!DecodeSectionHeader(r, header)) return false;
  if (!header.section_syntax_indicator || length != size_t(header.section_length) + kShortHeaderSize) return false;
  if (length < kLongHeaderSize + kSectionCrcSize) return false;
  body = BoundedReader(section + kLongHeaderSize, length - kLongHeaderSize - kSectionCrcSize);
  return true;
}

// A decoder's last word: nothing ran out and no byte is left over.
inline bool WholeBody(const BoundedReader& body) { return body.Ok() && body.AtEnd(); }
