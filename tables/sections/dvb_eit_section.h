// DVB event information table (EN 300 468 5.2.4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct DvbEitEvent {
  uint16_t event_id;
  uint64_t start_time;  // 40 bits: 16-bit MJD, then hh mm ss as 6 BCD digits, UTC
  uint32_t duration;    // 24 bits: hh mm ss as 6 BCD digits
  uint8_t running_status;
  bool free_CA_mode;
  std::span<const uint8_t> descriptors;  // descriptors_loop_length bytes
};

struct DvbEitSection {
  SectionHeader header;
  uint16_t service_id = 0;
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  uint8_t segment_last_section_number = 0;
  uint8_t last_table_id = 0;
  EntryList<DvbEitEvent, (kMaxSectionLength - 15) / 12> events;
};

// Tables 0x4E to 0x6F (present/following and schedule, of this or another transport stream).
bool DecodeDvbEit(const uint8_t* section, size_t length, DvbEitSection& out);

// The two halves of start_time.
constexpr uint16_t DvbStartDate(uint64_t startTime) { return uint16_t(startTime >> 24); }
constexpr uint32_t DvbStartTimeOfDay(uint64_t startTime) { return uint32_t(startTime & 0xFFFFFF); }
