// Program association table (ISO/IEC 13818-1 2.4.4.3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct PatProgram {
  uint16_t program_number;
  uint16_t PID;  // network_PID for program_number 0, program_map_PID otherwise
};

struct PatSection {
  SectionHeader header;
  uint16_t transport_stream_id = 0;
  EntryList<PatProgram, (kMaxSectionLength - 9) / 4> programs;
};

// Decodes a whole section in one pass. False when it is not a PAT, runs past its end or leaves
// bytes over; `out` then holds what was decoded before the fault. The same holds for every
// table decoder.
bool DecodePat(const uint8_t* section, size_t length, PatSection& out);
