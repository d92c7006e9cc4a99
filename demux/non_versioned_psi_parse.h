// PSI sections of any table, delivered as they come.
#pragma once

#include "demux/psi_parse.h"

// Any table; no CRC or version check.
class CMpeg2NonVersionedPSIParse : public CMpeg2PSIParse {
 public:
  CMpeg2NonVersionedPSIParse(CBufferSource* source, DemuxStats* stats);

 protected:
  SectionHeader ParseSectionHeader(const uint8_t* header) override;

 private:
  uint32_t tableId_ = 0;
  uint32_t sectionSyntaxIndicator_ = 0;
  uint32_t sectionLength_ = 0;
};
