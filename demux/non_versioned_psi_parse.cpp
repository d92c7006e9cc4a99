/*
 * Accepts sections of every table and only measures them: a section_length of 13 gives 13 plus the
 * short header size as the total.
 */
#include "demux/non_versioned_psi_parse.h"

#include "common/psi_section.h"

CMpeg2NonVersionedPSIParse::CMpeg2NonVersionedPSIParse(CBufferSource* source, DemuxStats* stats)
    : CMpeg2PSIParse(3, source, stats) {}

CMpeg2PSIParse::SectionHeader CMpeg2NonVersionedPSIParse::ParseSectionHeader(const uint8_t* header) {
  const ::SectionHeader h = SectionHeaderOf(header, kShortHeaderSize);
  tableId_ = h.table_id;
  sectionSyntaxIndicator_ = h.section_syntax_indicator;
  sectionLength_ = h.section_length;
  SectionHeader result;
  result.total = sectionLength_ + kShortHeaderSize;
  result.wanted = true;
  // An oversized length or the forbidden table_id marks the header invalid, while wanted stays
  // true in either case.
  result.valid = sectionLength_ <= kMaxSectionLength && tableId_ != kTableIdForbidden;
  return result;
}
