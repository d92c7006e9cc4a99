// One PCR record per pack header: its SCR.
#pragma once

#include "demux/copy_frame_parser.h"

// Keeps its progress between packets, because a pack header may be split over several of them.
class CMpeg2SCRParser : public CCopyFrameParser {
 public:
  CMpeg2SCRParser(CBufferSource* source, DemuxStats* stats);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  void Abort() override;

 private:
  uint64_t lastScrBase_ = 0;
  uint32_t lastScrExtension_ = 0;
  uint32_t carryWrite_ = 0;
  // Holds a split header's bytes until all ten are there; carryWrite_ counts those already stored.
  uint8_t carry_[10];
  enum class Pack { kWaiting, kCollecting } pack_ = Pack::kWaiting;
};
