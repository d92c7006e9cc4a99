/*
 * Gathers payload bytes until a packet starts the next unit, then delivers what is held and begins
 * again with that packet. After an abort it skips packets until a unit start.
 */
#include "demux/generic_ts_payload.h"

CMpeg2GenericTSPayload::CMpeg2GenericTSPayload(CBufferSource* source, DemuxStats* stats, CTickSource* ticks)
    : CStreamParser(kNoTimeout, kBufferSize, source, stats, ticks) {}

HRESULT CMpeg2GenericTSPayload::ProcessPacket(CInputSample*, const PacketInfo& packet, bool transportError,
                                              bool discontinuity, bool, bool unitStart, int32_t,
                                              ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  // Abort sets waiting_, yet this same packet is still used when it starts a unit.
  if (transportError || discontinuity) Abort();
  if (waiting_) {
    if (!unitStart) return S_OK;
    waiting_ = false;
  }
  // Must precede the copy, or the new unit's bytes would join the old one.
  if (unitStart && Holding()) DeliverHeld(resync);
  if (packet.payloadLength >= 1 && packet.payload) {
    if (CopyPayload(packet.payload, packet.payloadLength, resync) < packet.payloadLength) {
      Abort();
      return E_FAIL;
    }
  }
  return S_OK;
}

void CMpeg2GenericTSPayload::Abort() {
  AbortBuffer();
  waiting_ = true;
}

void CMpeg2GenericTSPayload::Resync() {
  Abort();
  discontinuityMark_ = true;
}
