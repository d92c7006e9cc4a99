// The wire constants of table sections and the header every section starts with: MPEG-2 PSI
// (ISO/IEC 13818-1 2.4.4), ATSC PSIP (A/65), SCTE 65 and DVB SI (EN 300 468). Every reader of a
// section header uses these; no table_id, base PID or header bit position is written elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bounded_reader.h"

// --- table_id values
constexpr uint8_t kTableIdPat = 0x00;
constexpr uint8_t kTableIdCat = 0x01;
constexpr uint8_t kTableIdPmt = 0x02;
constexpr uint8_t kTableIdSdtActual = 0x42;  // EN 300 468: this transport stream
constexpr uint8_t kTableIdSdtOther = 0x46;
constexpr uint8_t kTableIdDvbEitActual = 0x4E;  // present/following, this transport stream
constexpr uint8_t kTableIdDvbEitOther = 0x4F;
constexpr uint8_t kTableIdDvbEitActualScheduleFirst = 0x50;
constexpr uint8_t kTableIdDvbEitActualScheduleLast = 0x5F;
constexpr uint8_t kTableIdDvbEitOtherScheduleFirst = 0x60;
constexpr uint8_t kTableIdDvbEitOtherScheduleLast = 0x6F;
constexpr uint8_t kTableIdNit = 0xC2;  // SCTE 65 network information
constexpr uint8_t kTableIdNtt = 0xC3;
constexpr uint8_t kTableIdSvct = 0xC4;
constexpr uint8_t kTableIdStt2 = 0xC5;  // SCTE 65 system time
constexpr uint8_t kTableIdMgt = 0xC7;
constexpr uint8_t kTableIdTvct = 0xC8;
constexpr uint8_t kTableIdCvct = 0xC9;
constexpr uint8_t kTableIdRrt = 0xCA;
constexpr uint8_t kTableIdAtscEit = 0xCB;
constexpr uint8_t kTableIdEtt = 0xCC;
constexpr uint8_t kTableIdStt = 0xCD;
constexpr uint8_t kTableIdDcct = 0xD3;
constexpr uint8_t kTableIdDccsct = 0xD4;
constexpr uint8_t kTableIdAeit = 0xD6;
constexpr uint8_t kTableIdAett = 0xD7;
constexpr uint8_t kTableIdForbidden = 0xFF;  // stuffing after the last section of a packet

constexpr bool IsSdt(uint8_t tableId) { return tableId == kTableIdSdtActual || tableId == kTableIdSdtOther; }
// Event information of this transport stream: present/following and schedule.
constexpr bool IsDvbEitActual(uint8_t tableId) {
  return tableId == kTableIdDvbEitActual ||
         (tableId >= kTableIdDvbEitActualScheduleFirst && tableId <= kTableIdDvbEitActualScheduleLast);
}
// Event information of any transport stream (0x4E to 0x6F).
constexpr bool IsDvbEit(uint8_t tableId) {
  return tableId >= kTableIdDvbEitActual && tableId <= kTableIdDvbEitOtherScheduleLast;
}
constexpr bool IsVct(uint8_t tableId) { return tableId == kTableIdTvct || tableId == kTableIdCvct; }

// --- PIDs
constexpr uint16_t kPidPat = 0x0000;
constexpr uint16_t kPidCat = 0x0001;
constexpr uint16_t kPidDvbNit = 0x0010;  // EN 300 468 5.1.3: NIT, SDT, EIT, RST, TDT
constexpr uint16_t kPidDvbSdt = 0x0011;
constexpr uint16_t kPidDvbEit = 0x0012;
constexpr uint16_t kPidDvbRst = 0x0013;
constexpr uint16_t kPidDvbTdt = 0x0014;
constexpr uint16_t kPidAtscBase = 0x1FFB;  // A/65: MGT, VCT, RRT, STT
constexpr uint16_t kPidScteOutOfBand = 0x1FFC;
constexpr uint16_t kPidNull = 0x1FFF;

// --- MGT table_type values (A/65 Table 6.3)
constexpr uint16_t kMgtTerrestrialVctCurrent = 0x0000;
constexpr uint16_t kMgtTerrestrialVctNext = 0x0001;
constexpr uint16_t kMgtCableVctCurrent = 0x0002;
constexpr uint16_t kMgtCableVctNext = 0x0003;
constexpr uint16_t kMgtChannelEtt = 0x0004;
constexpr uint16_t kMgtDccsct = 0x0005;
constexpr uint16_t kMgtEitFirst = 0x0100;  // EIT-0
constexpr uint16_t kMgtEitLast = 0x017F;   // EIT-127
constexpr uint16_t kMgtEventEttFirst = 0x0200;
constexpr uint16_t kMgtEventEttLast = 0x027F;
constexpr uint16_t kMgtRrtFirst = 0x0301;  // rating_region 1
constexpr uint16_t kMgtRrtLast = 0x03FF;
constexpr uint16_t kMgtUserPrivateFirst = 0x0400;
constexpr uint16_t kMgtUserPrivateLast = 0x0FFE;
constexpr uint16_t kMgtUnknown = 0x0FFF;
constexpr uint16_t kMgtDcctFirst = 0x1400;
constexpr uint16_t kMgtDcctLast = 0x14FF;

constexpr bool IsMgtEit(uint16_t tableType) { return tableType >= kMgtEitFirst && tableType <= kMgtEitLast; }
constexpr bool IsMgtEventEtt(uint16_t tableType) {
  return tableType >= kMgtEventEttFirst && tableType <= kMgtEventEttLast;
}

// --- the section header
constexpr size_t kShortHeaderSize = 3;  // table_id, flags and section_length
constexpr size_t kLongHeaderSize = 8;   // and table_id_extension to last_section_number
constexpr size_t kSectionCrcSize = 4;
constexpr size_t kMaxSectionLength = 4093;  // private sections; PSI tables allow 1,021

struct SectionHeader {
  uint8_t table_id = 0;
  bool section_syntax_indicator = false;
  bool private_indicator = false;
  uint16_t section_length = 0;
  // The long form's fields (section_syntax_indicator 1); zero in the short form.
  uint16_t table_id_extension = 0;
  uint8_t version_number = 0;
  bool current_next_indicator = false;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
};

// Reads the 3-byte header and, when section_syntax_indicator is set, the 5 bytes of the long
// form. False when the reader runs out.
inline bool DecodeSectionHeader(BoundedReader& r, SectionHeader& h) {
  h = SectionHeader{};
  h.table_id = r.U8();
  h.section_syntax_indicator = r.Bit();
  h.private_indicator = r.Bit();
  r.SkipBits(2);
  h.section_length = uint16_t(r.Bits(12));
  if (h.section_syntax_indicator) {
    h.table_id_extension = r.U16();
    r.SkipBits(2);
    h.version_number = uint8_t(r.Bits(5));
    h.current_next_indicator = r.Bit();
    h.section_number = r.U8();
    h.last_section_number = r.U8();
  }
  return r.Ok();
}

// Whether a section is in force: a short-form section always; a long-form one when it is current
// (current_next_indicator 1, not the next version announced early) and its section_number is
// within last_section_number.
inline bool SectionInForce(const SectionHeader& h) {
  return !h.section_syntax_indicator || (h.current_next_indicator && h.section_number <= h.last_section_number);
}

// The header of the section at `section` (8 bytes readable for the long-form fields).
inline SectionHeader SectionHeaderOf(const uint8_t* section, size_t size = kLongHeaderSize) {
  BoundedReader r(section, size);
  SectionHeader h;
  DecodeSectionHeader(r, h);
  return h;
}

// Single fields of a header; the long-form ones need 8 readable bytes.
inline uint8_t SectionTableId(const uint8_t* section) { return SectionHeaderOf(section, 1).table_id; }
inline uint16_t SectionLength(const uint8_t* section) {
  return SectionHeaderOf(section, kShortHeaderSize).section_length;
}
inline bool SectionSyntaxIndicator(const uint8_t* section) {
  return SectionHeaderOf(section, kShortHeaderSize).section_syntax_indicator;
}
inline uint16_t TableIdExtension(const uint8_t* section) { return SectionHeaderOf(section).table_id_extension; }
inline uint8_t SectionVersion(const uint8_t* section) { return SectionHeaderOf(section).version_number; }
inline bool CurrentNextIndicator(const uint8_t* section) { return SectionHeaderOf(section).current_next_indicator; }
inline uint8_t SectionNumber(const uint8_t* section) { return SectionHeaderOf(section).section_number; }
inline uint8_t LastSectionNumber(const uint8_t* section) { return SectionHeaderOf(section).last_section_number; }

// A whole section: at least its 3-byte header, `length` = section_length + 3, and
// section_length within [low, high].
inline bool SectionLengthIn(const uint8_t* section, size_t length, size_t low, size_t high) {
  if (!section || length < kShortHeaderSize) return false;
  const size_t sectionLength = SectionLength(section);
  return length == sectionLength + kShortHeaderSize && sectionLength >= low && sectionLength <= high;
}
