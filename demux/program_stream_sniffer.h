// Walks program-stream headers through a CIAsyncReader window: the header after the current
// one when they are contiguous, else the next start code found by scanning.
#pragma once

#include <cstdint>

#include "demux/async_reader_window.h"

class CMpeg2ProgramStreamSniffer {
 public:
  explicit CMpeg2ProgramStreamSniffer(CIAsyncByteReader* reader) : reader_(reader) {}

  // From the header at `*position`, moves to the one right after it. S_OK with the next header
  // (all of its unit in hand); S_FALSE when the bytes there are no start code; E_FAIL when the
  // bytes needed cannot be had.
  HRESULT NextHeaderContiguous(int64_t* position, const uint8_t** header, uint32_t* available);
  // The first start code at or after `*position` with its whole unit in hand.
  HRESULT ScanForHeader(int64_t* position, const uint8_t** header, uint32_t* available);
  // NextHeaderContiguous, and a scan from where it stopped when no header follows directly.
  HRESULT NextHeader(int64_t* position, const uint8_t** header, uint32_t* available);

  CIAsyncReader& Reader() { return reader_; }

 private:
  // The header at `position` with its whole unit in hand.
  HRESULT WholeUnit(int64_t position, const uint8_t** header, uint32_t* available);

  CIAsyncReader reader_;
};
