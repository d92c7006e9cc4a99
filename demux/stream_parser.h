// Byte-copy parsers: payload bytes go straight from the input into large output buffers.
#pragma once

#include <cstring>

#include "demux/buffer_source_manager.h"
#include "demux/demux_base_parser.h"
#include "demux/tick_source.h"

class CStreamParser : public CDemuxBaseParser, public CBufferSourceManager {
 public:
  CStreamParser(uint32_t timeout, uint32_t requestedSize, CBufferSource* source, DemuxStats* stats, CTickSource* ticks,
                uint32_t granule = 1);

  void FlushBuffer(ResyncRequest* resync) override;

 protected:
  ~CStreamParser() override;
  // Copies into held or newly obtained buffers; a full buffer is delivered at once. Returns the
  // bytes copied (short when no buffer could be had).
  uint32_t CopyPayload(const uint8_t* data, uint32_t length, ResyncRequest* resync) {
    // The usual packet: the held buffer takes it and still has room.
    if (Holding() && length < Room()) {
      std::memcpy(cursor_, data, length);
      cursor_ += length;
      return length;
    }
    return CopyAcrossBuffers(data, length, resync);
  }
  uint32_t CopyAcrossBuffers(const uint8_t* data, uint32_t length, ResyncRequest* resync);
  // Delivers the held buffer, clearing the discontinuity mark when that did not fail.
  HRESULT DeliverHeld(ResyncRequest* resync);

  uint32_t requestedSize_;
  uint32_t granule_;
  CTickSource* ticks_;
};
