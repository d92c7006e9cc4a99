/*
 * Gathers payload bytes into output buffers and delivers each buffer once it is full. CopyPayload
 * handles bytes that fit the held buffer and leaves the rest to CopyAcrossBuffers; FlushBuffer
 * sends a partly filled buffer early.
 */
#include "demux/stream_parser.h"

#include <cstring>

CStreamParser::CStreamParser(uint32_t timeout, uint32_t requestedSize, CBufferSource* source, DemuxStats* stats,
                             CTickSource* ticks, uint32_t granule)
    : CDemuxBaseParser(timeout, stats, source && source->StatsOn()),
      CBufferSourceManager(source, stats),
      requestedSize_(requestedSize),
      granule_(granule),
      ticks_(ticks ? ticks : SystemTickSource()) {}

CStreamParser::~CStreamParser() { AbortBuffer(); }

HRESULT CStreamParser::DeliverHeld(ResyncRequest* resync) {
  HRESULT hr = DeliverBuffer(resync);
  if (SUCCEEDED(hr)) discontinuityMark_ = false;
  return hr;
}

uint32_t CStreamParser::CopyAcrossBuffers(const uint8_t* data, uint32_t length, ResyncRequest* resync) {
  uint32_t copied = 0;
  // With 60 bytes of room and 100 to copy, the first pass takes 60 and delivers the buffer, and
  // the other 40 wait for the next pass.
  while (copied < length) {
    if (!Holding()) {
      if (FAILED(AcquireBuffer(requestedSize_, granule_))) break;
      // Stamped when the buffer is obtained, not at each copy, so a slow trickle of bytes cannot
      // postpone the time-out.
      bufferTime_ = ticks_->Now();
    }
    uint32_t room = Room();
    uint32_t take = length - copied < room ? length - copied : room;
    std::memcpy(cursor_, data + copied, take);
    cursor_ += take;
    copied += take;
    if (Room() == 0) DeliverHeld(resync);
  }
  return copied;
}

void CStreamParser::FlushBuffer(ResyncRequest* resync) {
  if (Holding() && Filled() > 0) DeliverHeld(resync);
}
