/*
 * Turns each clock reference found in a packet's adaptation field into one PcrRecord, delivered as
 * a complete frame.
 */
#include "demux/pcr_parser.h"

#include "demux/pcr_record.h"

CMpeg2PCRParser::CMpeg2PCRParser(CBufferSource* source, DemuxStats* stats)
    : CCopyFrameParser(sizeof(PcrRecord), source, stats) {}

HRESULT CMpeg2PCRParser::ProcessPacket(CInputSample*, const PacketInfo& packet, bool transportError, bool, bool, bool,
                                       int32_t position, ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  bool adaptation = packet.adaptationFieldControl == 2 || packet.adaptationFieldControl == 3;
  // Values 2 and 3 are the ones with an adaptation field. Leaving before GetFrameBuffer means
  // packets without a usable PCR take no buffer.
  if (!adaptation || packet.adaptationFieldLength == 0 || !packet.pcrFlag || transportError) return S_OK;
  HRESULT hr = GetFrameBuffer();
  if (FAILED(hr)) return hr;
  // Base 1000 with extension 20 gives 300,020 ticks.
  PcrRecord record{packet.pcrBase * 300 + packet.pcrExtension, position - 177, 0};
  return CompleteFrame(&record, sizeof record, resync);
}

void CMpeg2PCRParser::Abort() { AbortBuffer(); }
