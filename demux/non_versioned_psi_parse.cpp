#include "demux/non_versioned_psi_parse.h"

CMpeg2NonVersionedPSIParse::CMpeg2NonVersionedPSIParse(CBufferSource* source, DemuxStats* stats)
    : CMpeg2PSIParse(3, source, stats) {}

CMpeg2PSIParse::SectionHeader CMpeg2NonVersionedPSIParse::ParseSectionHeader(const uint8_t* header) {
  tableId_ = header[0];
  sectionSyntaxIndicator_ = header[1] >> 7;
  sectionLength_ = uint32_t(header[1] & 0x0F) << 8 | header[2];
  SectionHeader result;
  result.total = sectionLength_ + 3;
  result.wanted = true;
  result.valid = sectionLength_ <= 4093 && tableId_ != 0xFF;
  return result;
}
