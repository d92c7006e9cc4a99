// Big-endian field readers of the table handlers and the scan dialogs.
#pragma once

#include <cstdint>

// The width-bit field (1 to 32 bits) at a bit offset, bit 0 being the top bit of data[0]. Reads
// only the bytes the field spans.
uint32_t GetBits(const uint8_t* data, uint32_t bitOffset, uint32_t width);

// ATSC event information table, from the start of an event entry.
inline uint32_t GetAtscEventStart(const uint8_t* event) { return GetBits(event, 16, 32); }
inline uint32_t GetAtscEventDuration(const uint8_t* event) { return GetBits(event, 52, 20); }
inline uint32_t GetAtscEventId(const uint8_t* event) { return GetBits(event, 2, 14); }
// System time table, from the start of the section.
inline uint32_t GetSttGpsUtcOffset(const uint8_t* section) { return GetBits(section, 104, 8); }
// DVB event information table, from the start of an event entry.
inline uint32_t GetDvbEventId(const uint8_t* event) { return GetBits(event, 0, 16); }
inline uint32_t GetDvbDescriptorsLoopLength(const uint8_t* event) { return GetBits(event, 84, 12); }
