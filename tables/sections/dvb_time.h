// DVB time fields (EN 300 468 Annex C): a 16-bit Modified Julian Date and BCD hh:mm:ss, UTC.
#pragma once

#include <cstdint>

// hh * 3600 + mm * 60 + ss of six BCD digits 0xHHMMSS in the low 24 bits.
uint32_t BcdTimeToSeconds(uint32_t value);

// The start_time of a DVB EIT event entry (bytes 2-6: MJD, then BCD hh mm ss) as Unix seconds,
// modulo 2^32. The entry must hold at least 7 bytes.
uint32_t DvbTimeToSeconds(const uint8_t* event);
