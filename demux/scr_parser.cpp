/*
 * Collects the first ten bytes of each pack, reads the SCR from them and delivers it as one
 * PcrRecord frame. A unit start opens a pack; once its SCR is read, further packets are ignored
 * until the next start.
 */
#include "demux/scr_parser.h"

#include <cstring>

#include "demux/ps_header_routines.h"
#include "demux/pcr_record.h"

CMpeg2SCRParser::CMpeg2SCRParser(CBufferSource* source, DemuxStats* stats)
    : CCopyFrameParser(sizeof(PcrRecord), source, stats) {}

void CMpeg2SCRParser::Abort() { AbortBuffer(); }

HRESULT CMpeg2SCRParser::ProcessPacket(CInputSample*, const PacketInfo& packet, bool, bool discontinuity, bool,
                                       bool unitStart, int32_t, ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  // A half-collected header is dropped here, since bytes from either side of a break do not belong
  // together.
  if (discontinuity || unitStart) pack_ = Pack::kWaiting;
  if (pack_ == Pack::kWaiting) {
    if (!unitStart) return S_OK;
    carryWrite_ = 0;
    pack_ = Pack::kCollecting;
  }
  const uint8_t* data = packet.packet;
  uint32_t length = data ? packet.packetLength : 0;
  const uint8_t* pack = nullptr;
  // A header that lies whole in this packet is read in place, without copying.
  if (carryWrite_ == 0 && length >= 10) {
    pack = data;
  } else {
    uint32_t take = uint32_t(sizeof carry_) - carryWrite_;
    if (take > length) take = length;
    std::memcpy(carry_ + carryWrite_, data, take);
    carryWrite_ += take;
    if (carryWrite_ < sizeof carry_) return S_OK;
    pack = carry_;
  }
  uint64_t value = ReadScr(pack, &lastScrBase_, &lastScrExtension_);
  // Set before a buffer is requested, so a failure loses only this SCR.
  pack_ = Pack::kWaiting;
  if (FAILED(GetFrameBuffer())) return E_FAIL;
  PcrRecord record{value, 0, 0};
  if (Room() < sizeof record) {
    AbortBuffer();
    return E_FAIL;
  }
  CompleteFrame(&record, sizeof record, resync);
  return S_OK;
}
