/*
 * Judges a section by its header and remembers which version of it was last delivered.
 * ParseSectionHeader stores the extension, section number and version that IsNewVersion and
 * ResetVersions then use, so it has to run before them for the same section.
 */
#include "demux/version_filtered_psi_parse.h"

#include "common/crc32_mpeg2.h"
#include "common/psi_section.h"

CMpeg2VersionFilteredPSIParse::CMpeg2VersionFilteredPSIParse(int32_t extensionFilter, CBufferSource* source,
                                                             DemuxStats* stats)
    : CMpeg2PSIParse(8, source, stats), extensionFilter_(extensionFilter) {}

CMpeg2PSIParse::SectionHeader CMpeg2VersionFilteredPSIParse::ParseSectionHeader(const uint8_t* header) {
  const ::SectionHeader h = SectionHeaderOf(header, kLongHeaderSize);
  SectionHeader result;
  result.total = uint32_t(h.section_length) + kShortHeaderSize;
  // A section shorter than the header it was judged by would leave collected > total.
  bool fits = h.section_length <= kMaxSectionLength && result.total >= headerLength_;
  // Other tables leave the last* fields alone; they are only checked for a plausible length and a
  // permitted table_id.
  if (!IsWantedTableId(h.table_id)) {
    result.valid = fits && h.table_id != kTableIdForbidden;
    return result;
  }
  result.wanted = true;
  lastExtension_ = h.table_id_extension;
  lastVersion_ = h.version_number;
  lastSectionNumber_ = h.section_number;
  result.valid = fits && h.section_syntax_indicator && h.section_number <= h.last_section_number;
  return result;
}

bool CMpeg2VersionFilteredPSIParse::CheckCrc(const uint8_t* section, uint32_t length) {
  // Run over a section including its CRC_32 field, the CRC comes to 0 when the data is intact.
  return Crc32Mpeg2(section, length) == 0;
}

bool CMpeg2VersionFilteredPSIParse::IsNewVersion() {
  uint32_t version;
  return FAILED(versions_.Find(VersionKey(), &version)) || version != lastVersion_;
}

bool CMpeg2VersionFilteredPSIParse::IsWantedSection(const uint8_t* header) {
  return extensionFilter_ == -1 || uint32_t(extensionFilter_) == TableIdExtension(header);
}

void CMpeg2VersionFilteredPSIParse::ResetVersions(HRESULT delivery) {
  if (FAILED(delivery)) {
    // With nothing remembered, a repeat of the section counts as new and can be delivered again.
    versions_.RemoveAll();
    return;
  }
  // Removing the old version first means that updating a known table in a full map evicts no
  // other.
  versions_.Remove(VersionKey(), nullptr);
  // The oldest entry makes room: at worst a table not seen for long is delivered once more.
  if (versions_.Count() >= kMaxVersions) versions_.PopOldest(nullptr);
  versions_.Set(lastVersion_, VersionKey());
}
