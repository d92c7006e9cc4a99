// Readers of single fields of validated sections and entries (big-endian bit fields).
#pragma once

#include <cstdint>

// ATSC EIT event entry.
inline uint32_t GetAtscEventStart(const uint8_t* event) {
  return uint32_t(event[2]) << 24 | uint32_t(event[3]) << 16 | uint32_t(event[4]) << 8 | event[5];
}
inline uint32_t GetAtscEventDuration(const uint8_t* event) {
  return uint32_t(event[6] & 0x0F) << 16 | uint32_t(event[7]) << 8 | event[8];
}
inline uint16_t GetAtscEventId(const uint8_t* event) { return uint16_t((event[0] & 0x3F) << 8 | event[1]); }

// System time table section: byte 13.
inline uint8_t GetSttGpsUtcOffset(const uint8_t* section) { return section[13]; }

// DVB EIT event entry.
inline uint16_t GetDvbEventId(const uint8_t* event) { return uint16_t(event[0] << 8 | event[1]); }
inline uint16_t GetDvbDescriptorsLoopLength(const uint8_t* event) {
  return uint16_t((event[10] & 0x0F) << 8 | event[11]);
}
