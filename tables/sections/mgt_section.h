// Master guide table (A/65 6.2): the PIDs and versions of the other PSIP tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/entry_list.h"
#include "common/psi_section.h"

struct MgtTable {
  uint16_t table_type;  // kMgt... values
  uint16_t table_type_PID;
  uint8_t table_type_version_number;
  uint32_t number_bytes;
  std::span<const uint8_t> descriptors;  // table_type_descriptors_length bytes
};

struct MgtSection {
  SectionHeader header;
  uint8_t protocol_version = 0;
  uint16_t tables_defined = 0;
  EntryList<MgtTable, (kMaxSectionLength - 14) / 11> tables;
  std::span<const uint8_t> descriptors;  // descriptors_length bytes after the tables
};

// Refuses a protocol_version other than 0: A/65 keeps other values for tables of another layout.
bool DecodeMgt(const uint8_t* section, size_t length, MgtSection& out);
