// Whole 188-byte transport packets, several PIDs into one sample stream in arrival order.
#pragma once

#include "demux/stream_parser.h"

class CMpeg2TSPassThroughParser : public CStreamParser {
 public:
  static constexpr uint32_t kBufferSize = 65424;  // 348 packets

  CMpeg2TSPassThroughParser(CBufferSource* source, DemuxStats* stats, CTickSource* ticks = nullptr);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  void Abort() override;
  void Resync() override;
};
