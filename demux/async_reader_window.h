// A window of the upstream stream for the program-stream header walk: bytes are read in large
// blocks and handed out as pointers into the window.
#pragma once

#include <cstdint>
#include <vector>

#include "demux/async_byte_reader.h"

class CIAsyncReader {
 public:
  // Large enough for any whole program-stream unit: a 6-byte header and a 16-bit length.
  static constexpr uint32_t kWindow = 6 + 0xFFFF;

  explicit CIAsyncReader(CIAsyncByteReader* reader);
  ~CIAsyncReader();
  CIAsyncReader(const CIAsyncReader&) = delete;
  CIAsyncReader& operator=(const CIAsyncReader&) = delete;

  // Reads up to kWindow bytes at `position` into the window; the bytes read (0 when none).
  uint32_t FillWindow(int64_t position);
  // The bytes at `position`: from the window when it holds `*count` of them (or `*count` is
  // 0), else from a window refilled there. `*count` becomes the bytes available; null at or
  // after the end, or when nothing can be read.
  const uint8_t* GetBytes(int64_t position, uint32_t* count);
  // The stream's length (read once; 0 when it cannot be had).
  int64_t TotalLength();

 private:
  CIAsyncByteReader* reader_;
  int64_t total_ = 0;
  std::vector<uint8_t> window_;
  int64_t windowPosition_ = -1;
  uint32_t windowBytes_ = 0;
};
