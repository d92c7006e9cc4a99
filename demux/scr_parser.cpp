#include "demux/scr_parser.h"

#include <cstring>

#include "common/bounded_reader.h"
#include "demux/pcr_record.h"

CMpeg2SCRParser::CMpeg2SCRParser(CBufferSource* source, DemuxStats* stats)
    : CCopyFrameParser(sizeof(PcrRecord), source, stats) {}

void CMpeg2SCRParser::Abort() { AbortBuffer(); }

uint64_t CMpeg2SCRParser::DecodeScr(const uint8_t* pack, uint64_t* base, uint64_t* extension) {
  // '01' SCR[32..30] 1 SCR[29..15] 1 SCR[14..0] 1 extension(9) 1, from byte 4.
  BoundedReader r(pack + 4, 6);
  r.Bits(2);
  uint64_t b = uint64_t(r.Bits(3)) << 30;
  r.Bits(1);
  b |= uint64_t(r.Bits(15)) << 15;
  r.Bits(1);
  b |= r.Bits(15);
  r.Bits(1);
  *base = b;
  *extension = r.Bits(9);
  return *base * 300 + *extension;
}

HRESULT CMpeg2SCRParser::ProcessPacket(CInputSample*, const PacketInfo& packet, bool, bool discontinuity, bool,
                                       bool unitStart, int32_t, ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  if (discontinuity || unitStart) pack_ = Pack::kWaiting;
  if (pack_ == Pack::kWaiting) {
    if (!unitStart) return S_OK;
    carryWrite_ = 0;
    pack_ = Pack::kCollecting;
  }
  const uint8_t* data = packet.packet;
  uint32_t length = data ? packet.packetLength : 0;
  const uint8_t* pack = nullptr;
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
  uint64_t value = DecodeScr(pack, &lastScrBase_, &lastScrExtension_);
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
