#include "demux/ts_pass_through_parser.h"

// Buffers are used in whole packets only: a granted size that is not a multiple of 188 would
// otherwise end a sample with part of a packet and corrupt the output stream.
CMpeg2TSPassThroughParser::CMpeg2TSPassThroughParser(CBufferSource* source, DemuxStats* stats, CTickSource* ticks)
    : CStreamParser(150, kBufferSize, source, stats, ticks, 188) {}

HRESULT CMpeg2TSPassThroughParser::ProcessPacket(CInputSample*, const PacketInfo& packet, bool, bool, bool, bool,
                                                 int32_t, ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  if (!packet.packet || packet.packetLength != 188) return E_FAIL;
  return CopyPayload(packet.packet, 188, resync) == 188 ? S_OK : E_FAIL;
}

void CMpeg2TSPassThroughParser::Abort() { AbortBuffer(); }

void CMpeg2TSPassThroughParser::Resync() {
  Abort();
  discontinuityMark_ = true;
}
