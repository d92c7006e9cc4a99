// One PCR record per transport packet that carries a PCR.
#pragma once

#include "demux/copy_frame_parser.h"

class CMpeg2PCRParser : public CCopyFrameParser {
 public:
  CMpeg2PCRParser(CBufferSource* source, DemuxStats* stats);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  void Abort() override;
};
