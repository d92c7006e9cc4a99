// DVB time fields (EN 300 468 Annex C): a 16-bit Modified Julian Date and BCD hh:mm:ss, UTC.
#pragma once

#include <cstdint>

// hh * 3600 + mm * 60 + ss of six BCD digits 0xHHMMSS in the low 24 bits.
uint32_t BcdTimeToSeconds(uint32_t value);

// A 40-bit start_time (MJD, then BCD hh mm ss) as Unix seconds, modulo 2^32.
uint32_t DvbTimeToSeconds(uint64_t startTime);
// The start_time of a DVB EIT event entry (bytes 2-6); the entry must hold at least 7 bytes.
uint32_t DvbTimeToSeconds(const uint8_t* event);
