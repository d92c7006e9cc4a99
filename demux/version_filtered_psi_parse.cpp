#include "demux/version_filtered_psi_parse.h"

#include "common/crc32_mpeg2.h"

CMpeg2VersionFilteredPSIParse::CMpeg2VersionFilteredPSIParse(int32_t extensionFilter, CBufferSource* source,
                                                             DemuxStats* stats)
    : CMpeg2PSIParse(8, source, stats), extensionFilter_(extensionFilter) {}

CMpeg2PSIParse::SectionHeader CMpeg2VersionFilteredPSIParse::ParseSectionHeader(const uint8_t* header) {
  uint32_t tableId = header[0];
  uint32_t syntax = header[1] >> 7;
  uint32_t sectionLength = uint32_t(header[1] & 0x0F) << 8 | header[2];
  SectionHeader result;
  result.total = sectionLength + 3;
  // A section shorter than the header it was judged by would leave collected > total.
  bool fits = sectionLength <= 4093 && result.total >= headerLength_;
  if (!IsWantedTableId(tableId)) {
    result.valid = fits && tableId != 0xFF;
    return result;
  }
  result.wanted = true;
  lastExtension_ = uint32_t(header[3]) << 8 | header[4];
  lastVersion_ = (header[5] >> 1) & 0x1F;
  lastSectionNumber_ = header[6];
  result.valid = fits && syntax == 1 && header[6] <= header[7];
  return result;
}

bool CMpeg2VersionFilteredPSIParse::CheckCrc(const uint8_t* section, uint32_t length) {
  return Crc32Mpeg2(section, length) == 0;
}

bool CMpeg2VersionFilteredPSIParse::IsNewVersion() {
  uint32_t version;
  return FAILED(versions_.Find(VersionKey(), &version)) || version != lastVersion_;
}

bool CMpeg2VersionFilteredPSIParse::IsWantedSection(const uint8_t* header) {
  return extensionFilter_ == -1 || uint32_t(extensionFilter_) == (uint32_t(header[3]) << 8 | header[4]);
}

void CMpeg2VersionFilteredPSIParse::ResetVersions(HRESULT delivery) {
  if (FAILED(delivery)) {
    versions_.RemoveAll();
    return;
  }
  versions_.Remove(VersionKey(), nullptr);
  // The oldest entry makes room: at worst a table not seen for long is delivered once more.
  if (versions_.Count() >= kMaxVersions) versions_.PopOldest(nullptr);
  versions_.Set(lastVersion_, VersionKey());
}
