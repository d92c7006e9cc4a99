// The analog copy-protection level of a program stream (stream id 0xBF), delivered when it changes.
#pragma once

#include "demux/copy_frame_parser.h"

class CMpeg2AnalogCopyProtectionParser : public CCopyFrameParser {
 public:
  CMpeg2AnalogCopyProtectionParser(CBufferSource* source, DemuxStats* stats);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  void Abort() override;
  void Reset(bool pullMode) override;

 private:
  HRESULT FrameStep(ResyncRequest* resync);

  uint32_t carryWrite_ = 0;
  uint8_t carry_[13];
  int32_t lastLevel_ = -1;
  int32_t level_ = 0;
};
