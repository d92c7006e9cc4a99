// Program association sections (table_id 0).
#pragma once

#include "demux/version_filtered_psi_parse.h"

// Narrows the version-filtered parser to a single table: the extension filter goes to the base
// unchanged and only the table_id test is overridden.
class CMpeg2PATSectionParser : public CMpeg2VersionFilteredPSIParse {
 public:
  CMpeg2PATSectionParser(int32_t extensionFilter, CBufferSource* source, DemuxStats* stats)
      : CMpeg2VersionFilteredPSIParse(extensionFilter, source, stats) {}

 protected:
  bool IsWantedTableId(uint32_t tableId) override { return tableId == 0; }
};
