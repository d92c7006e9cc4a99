// Service description table (EN 300 468 5.2.3): read by the scan dialogs for service names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct SdtService {
  uint16_t service_id;
  bool EIT_schedule_flag;
  bool EIT_present_following_flag;
  uint8_t running_status;
  bool free_CA_mode;
  std::span<const uint8_t> descriptors;  // descriptors_loop_length bytes
};

struct SdtSection {
  SectionHeader header;
  uint16_t transport_stream_id = 0;
  uint16_t original_network_id = 0;
  uint8_t reserved_future_use = 0;
  EntryList<SdtService, (kMaxSectionLength - 12) / 5> services;
};

// Table 0x42 (this transport stream) or 0x46 (another one).
bool DecodeSdt(const uint8_t* section, size_t length, SdtSection& out);
