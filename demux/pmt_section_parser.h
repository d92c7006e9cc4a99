// Program map sections (table_id 2), optionally of one program_number.
#pragma once

#include "demux/version_filtered_psi_parse.h"

// Narrows the version-filtered section parsing of its base class to program map sections by
// accepting table_id 2 alone, with extensionFilter going to the base unchanged.
class CMpeg2PMTSectionParser : public CMpeg2VersionFilteredPSIParse {
 public:
  CMpeg2PMTSectionParser(int32_t extensionFilter, CBufferSource* source, DemuxStats* stats)
      : CMpeg2VersionFilteredPSIParse(extensionFilter, source, stats) {}

 protected:
  bool IsWantedTableId(uint32_t tableId) override { return tableId == 2; }
};
