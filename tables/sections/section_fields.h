// Readers of single fields of checked entries and sections, for callers that hold the raw bytes
// (the decoders read the same fields in their one pass).
#pragma once

#include <cstdint>

#include "common/bounded_reader.h"

// ATSC EIT event entry (A/65 6.5): at least its 10 bytes before title_text.
inline uint32_t GetAtscEventStart(const uint8_t* event) {
  BoundedReader r(event, 6);
  r.Skip(2);
  return r.U32();
}
inline uint32_t GetAtscEventDuration(const uint8_t* event) {
  BoundedReader r(event, 9);
  r.Skip(6);
  r.SkipBits(4);
  return r.Bits(20);
}
inline uint16_t GetAtscEventId(const uint8_t* event) {
  BoundedReader r(event, 2);
  r.SkipBits(2);
  return uint16_t(r.Bits(14));
}

// System time table section: GPS_UTC_offset, byte 13.
inline uint8_t GetSttGpsUtcOffset(const uint8_t* section) {
  BoundedReader r(section, 14);
  r.Skip(13);
  return r.U8();
}

// DVB EIT event entry (EN 300 468 5.2.4): at least its 12 fixed bytes.
inline uint16_t GetDvbEventId(const uint8_t* event) {
  BoundedReader r(event, 2);
  return r.U16();
}
inline uint16_t GetDvbDescriptorsLoopLength(const uint8_t* event) {
  BoundedReader r(event, 12);
  r.Skip(10);
  r.SkipBits(4);
  return uint16_t(r.Bits(12));
}
