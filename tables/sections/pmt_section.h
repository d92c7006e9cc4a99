// Program map table (ISO/IEC 13818-1 2.4.4.8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct PmtStream {
  uint8_t stream_type;
  uint16_t elementary_PID;
  // A view, not a copy: the section's bytes must outlive this entry.
  std::span<const uint8_t> descriptors;  // ES_info_length bytes
};

struct PmtSection {
  SectionHeader header;
  uint16_t program_number = 0;
  uint16_t PCR_PID = 0;
  std::span<const uint8_t> program_info;  // program_info_length bytes of descriptors
  // A stream takes at least 5 bytes; the 13 are 5 header bytes after section_length, 4 up to the
  // descriptors and 4 of CRC_32.
  EntryList<PmtStream, (kMaxSectionLength - 13) / 5> streams;
};

bool DecodePmt(const uint8_t* section, size_t length, PmtSection& out);
