/*
 * Accepts a program map table whose stream entries end exactly where the CRC_32 begins.
 */
#include "common/bounded_reader.h"
#include "tables/sections/section_header.h"
#include "tables/sections/section_validators.h"

bool ValidatePmt(const uint8_t* section, size_t length) {
  if (!SectionLengthIn(section, length, 13, 1021) || section[0] != 0x02) return false;
  BoundedReader r(section, length - kSectionCrcSize);
  r.Skip(10);  // header and PCR_PID
  r.SkipBits(4);
  size_t programInfo = r.Bits(12);
  // The 13 covers the 9 counted bytes before the descriptors and the 4 of the CRC_32.
  if (programInfo > SectionLength(section) - 13) return false;
  r.Skip(programInfo);
  while (r.Ok() && r.Remaining() > 0) {
    r.Skip(3);  // stream_type, elementary_PID
    r.SkipBits(4);
    r.Skip(r.Bits(12));
  }
  return r.Ok();
}
