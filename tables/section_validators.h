// The checks a table section passes before a handler reads it. Each takes the whole section
// (table_id to CRC_32) and the length it was delivered with, and says whether every field the
// handler reads lies inside the section before its CRC_32.
#pragma once

#include <cstddef>
#include <cstdint>

// Every table: at least the 3-byte header, and delivered whole (length = section_length + 3).
bool ValidateSectionLength(const uint8_t* section, size_t length);

bool ValidatePat(const uint8_t* section, size_t length);
bool ValidateMgt(const uint8_t* section, size_t length);
bool ValidateVct(const uint8_t* section, size_t length);
bool ValidateAtscEit(const uint8_t* section, size_t length);
// Program map table: program_info and every elementary stream entry inside the CRC.
bool ValidatePmt(const uint8_t* section, size_t length);
// System time table: whole, with its fixed fields (section_length at least 17).
bool ValidateStt(const uint8_t* section, size_t length);
// Extended text table: whole, with its fixed fields (section_length at least 14).
bool ValidateEtt(const uint8_t* section, size_t length);

inline size_t SectionLength(const uint8_t* section) { return size_t(section[1] & 0x0F) << 8 | section[2]; }
