// The 16-byte unit of the clock-reference parsers.
#pragma once

#include <cstdint>

struct PcrRecord {
  uint64_t value;    // 27 MHz: base x 300 + extension
  int32_t position;  // of the reference, counted back from the end of the input buffer
  uint32_t unused;
};
static_assert(sizeof(PcrRecord) == 16, "PCR record is 16 bytes");
