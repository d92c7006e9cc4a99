// Extended text table (A/65 6.6): one text of a channel or an event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/psi_section.h"

struct EttSection {
  SectionHeader header;
  uint16_t ETT_table_id_extension = 0;
  uint8_t protocol_version = 0;
  uint32_t ETM_id = 0;  // source_id << 16 for a channel's text, | event_id << 2 | 2 for an event's
  std::span<const uint8_t> extended_text_message;  // a multiple_string_structure, up to the CRC_32
};

// Table 0xCC; refuses a protocol_version other than 0. The message is not decoded here.
bool DecodeEtt(const uint8_t* section, size_t length, EttSection& out);
