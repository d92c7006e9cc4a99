/*
 * Checks that a section's lengths and counts agree before its fields are relied on. Most
 * validators read the long header first, then walk the entries with a bounded reader that stops
 * short of the CRC_32. The STT and ETT checks need only the table_id and a minimum length. The
 * CRC_32 value itself is not verified here.
 */
#include "tables/section_validators.h"

#include "common/bounded_reader.h"

namespace {

// The fields of the long section header.
struct LongHeader {
  uint8_t tableId;
  bool syntax;
  size_t sectionLength;
  uint16_t extension;
  uint8_t version;
  bool currentNext;
  uint8_t sectionNumber, lastSectionNumber;
};

// Fills h only after the length check has passed. The eight-byte minimum covers the fields read
// here and also keeps BodyEnd from wrapping below zero.
bool ReadLongHeader(const uint8_t* section, size_t length, LongHeader& h) {
  if (!ValidateSectionLength(section, length) || length < 8) return false;
  BoundedReader r(section, length);
  h.tableId = r.U8();
  h.syntax = r.Bit();
  r.SkipBits(3);
  h.sectionLength = r.Bits(12);
  h.extension = r.U16();
  r.SkipBits(2);
  h.version = uint8_t(r.Bits(5));
  h.currentNext = r.Bit();
  h.sectionNumber = r.U8();
  h.lastSectionNumber = r.U8();
  return r.Ok();
}

// The bytes between the header fields and the CRC_32 of a whole section.
size_t BodyEnd(size_t length) { return length - 4; }

}  // namespace

// section_length counts the bytes after the first three, so a 20-byte section must carry 17. The
// order of the tests matters: the pointer and the three bytes are checked before SectionLength
// reads them.
bool ValidateSectionLength(const uint8_t* section, size_t length) {
  return section && length >= 3 && length == SectionLength(section) + 3;
}

bool ValidatePat(const uint8_t* section, size_t length) {
  LongHeader h;
  // At least one program entry: a shorter section_length would make the program count negative.
  return ReadLongHeader(section, length, h) && h.tableId == 0x00 && h.syntax && h.sectionLength >= 9 &&
         h.sectionLength <= 1021 && h.lastSectionNumber >= h.sectionNumber && (h.sectionLength - 9) % 4 == 0;
}

bool ValidateMgt(const uint8_t* section, size_t length) {
  LongHeader h;
  // The minimum of 36 is 5 header bytes, protocol_version, a 2-byte table count, two 11-byte
  // entries, a 2-byte descriptors length and the 4-byte CRC_32.
  if (!ReadLongHeader(section, length, h) || !h.currentNext || h.sectionLength < 36 || h.sectionLength > 4093 ||
      h.sectionNumber != 0 || h.lastSectionNumber != 0)
    return false;
  BoundedReader r(section, BodyEnd(length));
  r.Skip(9);  // header and protocol_version
  unsigned tables = r.U16();
  if (tables < 2 || tables > 370) return false;
  for (unsigned i = 0; i < tables; ++i) {
    r.Skip(9);
    r.SkipBits(4);
    r.Skip(r.Bits(12));
    // Stops at the first entry that runs past the body, so a large count can't keep the loop
    // going.
    if (r.Overrun()) return false;
  }
  return true;
}

bool ValidateVct(const uint8_t* section, size_t length) {
  LongHeader h;
  if (!ReadLongHeader(section, length, h) || (h.tableId != 0xC8 && h.tableId != 0xC9) || !h.currentNext ||
      h.sectionLength < 13 || h.sectionLength > 1021 || h.lastSectionNumber < h.sectionNumber)
    return false;
  BoundedReader r(section, BodyEnd(length));
  r.Skip(9);
  unsigned channels = r.U8();
  for (unsigned i = 0; i < channels; ++i) {
    // An entry has 32 fixed bytes: these 30, then 6 skipped bits and a 10-bit descriptors length.
    r.Skip(30);
    r.SkipBits(6);
    r.Skip(r.Bits(10));
    if (r.Overrun()) return false;
  }
  return r.Ok();
}

bool ValidateAtscEit(const uint8_t* section, size_t length) {
  LongHeader h;
  if (!ReadLongHeader(section, length, h) || h.tableId != 0xCB || !h.currentNext || h.sectionLength < 11 ||
      h.sectionLength > 4093 || h.sectionNumber != 0 || h.lastSectionNumber != 0)
    return false;
  BoundedReader r(section, BodyEnd(length));
  r.Skip(9);
  unsigned events = r.U8();
  for (unsigned i = 0; i < events; ++i) {
    // An event with a 20-byte title and 6 bytes of descriptors takes 9 + 1 + 20 + 2 + 6 = 38
    // bytes.
    r.Skip(9);
    r.Skip(r.U8());  // title_text
    r.SkipBits(4);
    r.Skip(r.Bits(12));  // descriptors
    if (r.Overrun()) return false;
  }
  return r.Ok();
}

bool ValidatePmt(const uint8_t* section, size_t length) {
  LongHeader h;
  if (!ReadLongHeader(section, length, h) || h.tableId != 0x02 || h.sectionLength < 13 || h.sectionLength > 1021)
    return false;
  BoundedReader r(section, BodyEnd(length));
  r.Skip(10);  // header and PCR_PID
  r.SkipBits(4);
  size_t programInfo = r.Bits(12);
  // The 13 bytes are 5 of header, 2 of PCR_PID, 2 of this length field and 4 of CRC_32. The
  // subtraction can't wrap, as smaller sections were refused above.
  if (programInfo > h.sectionLength - 13) return false;
  r.Skip(programInfo);
  // A PMT has no stream count, so entries are read until the body is used up. The last one must
  // end exactly at the CRC_32; one that runs past it fails the final check.
  while (r.Ok() && r.Remaining() > 0) {
    r.Skip(3);
    r.SkipBits(4);
    r.Skip(r.Bits(12));
  }
  return r.Ok();
}

bool ValidateStt(const uint8_t* section, size_t length) {
  // The length check must come first, as it guards the read of section[0].
  return ValidateSectionLength(section, length) && section[0] == 0xCD && SectionLength(section) >= 17;
}

bool ValidateEtt(const uint8_t* section, size_t length) {
  // The minimum of 14 is 5 header bytes, protocol_version, a 4-byte ETM_id and the CRC_32, so an
  // empty message passes.
  return ValidateSectionLength(section, length) && section[0] == 0xCC && SectionLength(section) >= 14;
}
