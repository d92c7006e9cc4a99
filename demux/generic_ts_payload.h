// Transport payload bytes from one unit start to the next.
#pragma once

#include "demux/stream_parser.h"

class CMpeg2GenericTSPayload : public CStreamParser {
 public:
  static constexpr uint32_t kBufferSize = 65536;

  CMpeg2GenericTSPayload(CBufferSource* source, DemuxStats* stats, CTickSource* ticks = nullptr);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  // Also makes the parser wait for the next unit start.
  void Abort() override;
  // Aborts, then sets discontinuityMark_.
  void Resync() override;

 private:
  // True at first and after Abort; ProcessPacket drops packets until one with unitStart clears it.
  bool waiting_ = true;
};
