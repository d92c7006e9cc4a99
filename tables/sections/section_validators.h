// The checks a section passes before its handler reads it and before it is stored. Each table's
// check is its decoder (the layout, read in one pass: nothing may run past the CRC_32 or be left
// over) and, on top, the header and semantic rules below. Every check refuses a section that is
// not in force (SectionInForce: current_next_indicator 0, or section_number past
// last_section_number). The Check forms take a decoded section; the Validate forms decode the
// bytes and check them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/psi_section.h"
#include "tables/sections/atsc_eit_section.h"
#include "tables/sections/dvb_eit_section.h"
#include "tables/sections/ett_section.h"
#include "tables/sections/mgt_section.h"
#include "tables/sections/pat_section.h"
#include "tables/sections/pmt_section.h"
#include "tables/sections/sdt_section.h"
#include "tables/sections/stt_section.h"
#include "tables/sections/vct_section.h"

// Program association table: 9 <= section_length <= 1021 (at least the header and the CRC_32).
bool CheckPat(const PatSection& pat);
bool ValidatePat(const uint8_t* section, size_t length);

// Master guide table: 36 <= section_length <= 4093, 2 to 370 tables, section 0 of 0.
bool CheckMgt(const MgtSection& mgt);
bool ValidateMgt(const uint8_t* section, size_t length);

// Terrestrial or cable virtual channel table: 13 <= section_length <= 1021.
bool CheckVct(const VctSection& vct);
bool ValidateVct(const uint8_t* section, size_t length);

// ATSC event information table: 11 <= section_length <= 4093, section 0 of 0 (sections
// of multi-section tables are refused).
bool CheckAtscEit(const AtscEitSection& eit);
bool ValidateAtscEit(const uint8_t* section, size_t length);

// Program map table: 13 <= section_length <= 1021.
bool CheckPmt(const PmtSection& pmt);
bool ValidatePmt(const uint8_t* section, size_t length);

// System time table: 17 <= section_length <= 1021.
bool CheckStt(const SttSection& stt);
bool ValidateStt(const uint8_t* section, size_t length);

// Extended text table: 14 <= section_length <= 4093.
bool CheckEtt(const EttSection& ett);
bool ValidateEtt(const uint8_t* section, size_t length);

// Service description table: section_length at most 1021.
bool CheckSdt(const SdtSection& sdt);
bool ValidateSdt(const uint8_t* section, size_t length);

// DVB event information table: 15 <= section_length <= 4093 (the events fill the bytes
// between the header and the CRC_32 exactly; a section without events passes).
bool CheckDvbEit(const DvbEitSection& eit);
bool ValidateDvbEit(const uint8_t* section, size_t length);

// Every table: at least the 3-byte header, and delivered whole (length = section_length + 3).
bool ValidateSectionLength(const uint8_t* section, size_t length);
