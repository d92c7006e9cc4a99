/*
 * Gathers the first 13 bytes of a unit, which may span several packets, and takes a two-bit level
 * from the last gathered byte's neighbour. The level goes out as a 4-byte record when it differs
 * from the one last delivered.
 */
#include "demux/analog_copy_protection_parser.h"

#include <cstring>

CMpeg2AnalogCopyProtectionParser::CMpeg2AnalogCopyProtectionParser(CBufferSource* source, DemuxStats* stats)
    : CCopyFrameParser(4, source, stats) {}

void CMpeg2AnalogCopyProtectionParser::Abort() {
  AbortBuffer();
  carryWrite_ = 0;
}

// -1 equals no level from 0 to 3, so the next one found is delivered even if unchanged.
void CMpeg2AnalogCopyProtectionParser::Reset(bool) { lastLevel_ = -1; }

HRESULT CMpeg2AnalogCopyProtectionParser::ProcessPacket(CInputSample*, const PacketInfo& packet, bool,
                                                        bool discontinuity, bool, bool unitStart, int32_t,
                                                        ResyncRequest* resync) {
  Count(DemuxStats::kParserPackets);
  if (unitStart || discontinuity) carryWrite_ = 0;
  // A continuation is useful only when the unit's start is in hand and no packet was lost between.
  if (!unitStart && (carryWrite_ == 0 || discontinuity)) return S_OK;
  if (!packet.payload) return S_OK;
  uint32_t take = uint32_t(sizeof carry_) - carryWrite_;
  if (take > packet.payloadLength) take = packet.payloadLength;
  std::memcpy(carry_ + carryWrite_, packet.payload, take);
  carryWrite_ += take;
  if (carryWrite_ == sizeof carry_) {
    HRESULT hr = FrameStep(resync);
    carryWrite_ = 0;
    return hr;
  }
  // Bytes 4 and 5 hold the length after the 6-byte header. Below 7 the unit ends before byte 13,
  // so gathering stops until the next start.
  if (carryWrite_ >= 6 && (uint32_t(carry_[4]) << 8 | carry_[5]) < 7) carryWrite_ = 0;
  return S_OK;
}

HRESULT CMpeg2AnalogCopyProtectionParser::FrameStep(ResyncRequest* resync) {
  if (carry_[6] != 0) return S_OK;
  int32_t level = carry_[11] >> 6;
  if (level == lastLevel_) return S_OK;
  HRESULT hr = GetFrameBuffer();
  if (FAILED(hr)) return hr;
  level_ = level;
  uint32_t record = uint32_t(level);
  hr = CompleteFrame(&record, sizeof record, resync);
  if (FAILED(hr)) return hr;
  // Remembered only after delivery succeeded, so a failed level is tried again with a later unit.
  lastLevel_ = level;
  return S_OK;
}
