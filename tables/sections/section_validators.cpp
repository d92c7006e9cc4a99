/*
 * Accepts or refuses sections, table by table. Each table's Validate function decodes the raw
 * bytes into a temporary and passes it to the matching Check, which tests the header and any
 * table-wide limits. A caller that already holds a decoded section uses Check alone, so both
 * routes apply the same rules. Check cannot tell whether decoding succeeded, so the decoder must
 * have returned true first.
 */
#include "tables/sections/section_validators.h"

namespace {

bool LengthIn(const SectionHeader& h, unsigned low, unsigned high) {
  return h.section_length >= low && h.section_length <= high;
}

bool OnlySection(const SectionHeader& h) { return h.section_number == 0 && h.last_section_number == 0; }

// Decodes into a struct of the decoder's type and checks it.
template <typename Section, typename Decode, typename Check>
bool DecodeAndCheck(const uint8_t* section, size_t length, Decode decode, Check check) {
  Section decoded;
  // The order matters: a failed decode leaves the struct partly filled, and check is then not
  // called.
  return decode(section, length, decoded) && check(decoded);
}

}  // namespace

// 9 is 5 header bytes and the CRC_32, so a PAT without programs passes; 1021 allows (1021 - 9) / 4
// = 253 of them.
bool CheckPat(const PatSection& pat) { return SectionInForce(pat.header) && LengthIn(pat.header, 9, 1021); }
bool ValidatePat(const uint8_t* section, size_t length) {
  return DecodeAndCheck<PatSection>(section, length, DecodePat, CheckPat);
}

bool CheckMgt(const MgtSection& mgt) {
  return SectionInForce(mgt.header) && LengthIn(mgt.header, 36, kMaxSectionLength) && OnlySection(mgt.header) &&
         mgt.tables_defined >= 2 && mgt.tables_defined <= 370;
}
bool ValidateMgt(const uint8_t* section, size_t length) {
  return DecodeAndCheck<MgtSection>(section, length, DecodeMgt, CheckMgt);
}

bool CheckVct(const VctSection& vct) { return SectionInForce(vct.header) && LengthIn(vct.header, 13, 1021); }
bool ValidateVct(const uint8_t* section, size_t length) {
  return DecodeAndCheck<VctSection>(section, length, DecodeVct, CheckVct);
}

bool CheckAtscEit(const AtscEitSection& eit) {
  return SectionInForce(eit.header) && LengthIn(eit.header, 11, kMaxSectionLength) && OnlySection(eit.header);
}
bool ValidateAtscEit(const uint8_t* section, size_t length) {
  return DecodeAndCheck<AtscEitSection>(section, length, DecodeAtscEit, CheckAtscEit);
}

// At 13 there are neither descriptors nor streams, and the section still passes.
bool CheckPmt(const PmtSection& pmt) { return SectionInForce(pmt.header) && LengthIn(pmt.header, 13, 1021); }
bool ValidatePmt(const uint8_t* section, size_t length) {
  return DecodeAndCheck<PmtSection>(section, length, DecodePmt, CheckPmt);
}

bool CheckStt(const SttSection& stt) { return SectionInForce(stt.header) && LengthIn(stt.header, 17, 1021); }
bool ValidateStt(const uint8_t* section, size_t length) {
  return DecodeAndCheck<SttSection>(section, length, DecodeStt, CheckStt);
}

// 14 is 5 header bytes, protocol_version, the 4 of ETM_id and the CRC_32. Unlike the ATSC EIT, it
// may have several sections.
bool CheckEtt(const EttSection& ett) {
  return SectionInForce(ett.header) && LengthIn(ett.header, 14, kMaxSectionLength);
}
bool ValidateEtt(const uint8_t* section, size_t length) {
  return DecodeAndCheck<EttSection>(section, length, DecodeEtt, CheckEtt);
}

// No lower bound is needed after DecodeSdt, which fails below 5 + 3 + 4 = 12.
bool CheckSdt(const SdtSection& sdt) { return SectionInForce(sdt.header) && sdt.header.section_length <= 1021; }
bool ValidateSdt(const uint8_t* section, size_t length) {
  return DecodeAndCheck<SdtSection>(section, length, DecodeSdt, CheckSdt);
}

bool CheckDvbEit(const DvbEitSection& eit) {
  return SectionInForce(eit.header) && LengthIn(eit.header, 15, kMaxSectionLength);
}
bool ValidateDvbEit(const uint8_t* section, size_t length) {
  return DecodeAndCheck<DvbEitSection>(section, length, DecodeDvbEit, CheckDvbEit);
}

// 0x0FFF is the largest value of the 12-bit field, so what is refused is a null pointer, under 3
// bytes or a length mismatch: a section_length of 13 needs exactly 16 bytes.
bool ValidateSectionLength(const uint8_t* section, size_t length) {
  return SectionLengthIn(section, length, 0, 0x0FFF);
}
