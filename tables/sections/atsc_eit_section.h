// ATSC event information table (A/65 6.5): the events of one source on one EIT-k PID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct AtscEitEvent {
  uint16_t event_id;                     // 14 bits
  uint32_t start_time;                   // GPS seconds
  uint8_t ETM_location;                  // 2 bits
  uint32_t length_in_seconds;            // 20 bits
  std::span<const uint8_t> title_text;   // title_length bytes: a multiple_string_structure
  std::span<const uint8_t> descriptors;  // descriptors_length bytes
};

struct AtscEitSection {
  SectionHeader header;
  uint16_t source_id = 0;
  uint8_t protocol_version = 0;
  uint8_t num_events_in_section = 0;
  EntryList<AtscEitEvent, 255> events;
};

// Table 0xCB; refuses a protocol_version other than 0.
bool DecodeAtscEit(const uint8_t* section, size_t length, AtscEitSection& out);
