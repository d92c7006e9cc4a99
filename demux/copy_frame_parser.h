// Parsers that build one fixed-size frame per unit (sections, clock references, copy protection).
#pragma once

#include "demux/buffer_source_manager.h"
#include "demux/demux_base_parser.h"

class CCopyFrameParser : public CDemuxBaseParser, public CBufferSourceManager {
 public:
  CCopyFrameParser(uint32_t frameSize, CBufferSource* source, DemuxStats* stats);

 protected:
  ~CCopyFrameParser() override;
  // A frame buffer of frameSize bytes; a smaller grant aborts the parser's unit.
  HRESULT GetFrameBuffer();
  // Writes `length` bytes and delivers the frame; the discontinuity mark is cleared on success.
  HRESULT CompleteFrame(const void* bytes, uint32_t length, ResyncRequest* resync);

  uint32_t frameSize_;
};
