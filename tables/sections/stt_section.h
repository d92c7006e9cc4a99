// System time table (A/65 6.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/psi_section.h"

struct SttSection {
  SectionHeader header;
  uint8_t protocol_version = 0;
  uint32_t system_time = 0;  // GPS seconds
  uint8_t GPS_UTC_offset = 0;
  uint16_t daylight_savings = 0;
  std::span<const uint8_t> descriptors;  // up to the CRC_32
};

// Table 0xCD; refuses a protocol_version other than 0.
bool DecodeStt(const uint8_t* section, size_t length, SttSection& out);
