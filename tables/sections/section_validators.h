// Checks a raw table section (table_id first, CRC_32 last) before its handler trusts its
// lengths. Each is true only when the section's lengths agree with `length` and every entry the
// handler walks ends at or before the CRC_32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/section_header.h"

// Program association table: 5 <= section_length <= 1021, syntax indicator set,
// last_section_number >= section_number, a whole number of 4-byte programs, table_id 0x00.
bool ValidatePat(const uint8_t* section, size_t length);

// Master guide table: current, 36 <= section_length <= 4093, 2 to 370 tables, section 0 of 0.
bool ValidateMgt(const uint8_t* section, size_t length);

// Terrestrial or cable virtual channel table (0xC8, 0xC9): current,
// 13 <= section_length <= 1021, last_section_number >= section_number.
bool ValidateVct(const uint8_t* section, size_t length);

// ATSC event information table (0xCB): current, 11 <= section_length <= 4093, section 0 of 0
// (sections of multi-section tables are refused).
bool ValidateAtscEit(const uint8_t* section, size_t length);

// Every table: at least the 3-byte header, and delivered whole (length = section_length + 3).
bool ValidateSectionLength(const uint8_t* section, size_t length);
// Program map table (0x02): program_info within section_length - 13, and every elementary
// stream entry with its descriptors before the CRC_32.
bool ValidatePmt(const uint8_t* section, size_t length);
// System time table (0xCD): whole, with its fixed fields (section_length at least 17).
bool ValidateStt(const uint8_t* section, size_t length);
// Extended text table (0xCC): whole, with its fixed fields (section_length at least 14).
bool ValidateEtt(const uint8_t* section, size_t length);
