// Terrestrial and cable virtual channel tables (A/65 6.3.1 and 6.3.2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct VctChannel {
  char16_t short_name[7];  // seven UTF-16 units, read big-endian, blank-padded or NUL-padded
  uint16_t major_channel_number;
  uint16_t minor_channel_number;
  uint8_t modulation_mode;  // 0x01 analogue, 0x02 and 0x03 QAM, 0x04 8-VSB, 0x05 16-VSB
  uint32_t carrier_frequency;
  uint16_t channel_TSID;
  uint16_t program_number;
  uint8_t ETM_location;
  bool access_controlled;
  bool hidden;
  bool path_select;  // cable tables only; reserved in the terrestrial table
  bool out_of_band;  // cable tables only; reserved in the terrestrial table
  bool hide_guide;
  uint8_t service_type;  // 6 bits
  uint16_t source_id;
  std::span<const uint8_t> descriptors;  // descriptors_length bytes
};

struct VctSection {
  SectionHeader header;
  uint16_t transport_stream_id = 0;
  uint8_t protocol_version = 0;
  uint8_t num_channels_in_section = 0;
  EntryList<VctChannel, 255> channels;
  std::span<const uint8_t> additional_descriptors;
};

// Table 0xC8 (terrestrial) or 0xC9 (cable); refuses a protocol_version other than 0.
bool DecodeVct(const uint8_t* section, size_t length, VctSection& out);
