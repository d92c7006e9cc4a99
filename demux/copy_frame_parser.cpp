/*
 * Builds a frame in two steps: GetFrameBuffer obtains an empty buffer, then CompleteFrame copies
 * the bytes in and delivers it.
 */
#include "demux/copy_frame_parser.h"

#include <cstring>

CCopyFrameParser::CCopyFrameParser(uint32_t frameSize, CBufferSource* source, DemuxStats* stats)
    : CDemuxBaseParser(kNoTimeout, stats, source && source->StatsOn()),
      CBufferSourceManager(source, stats),
      frameSize_(frameSize) {}

CCopyFrameParser::~CCopyFrameParser() { AbortBuffer(); }

HRESULT CCopyFrameParser::GetFrameBuffer() {
  if (Holding()) return E_UNEXPECTED;
  HRESULT hr = AcquireBuffer(frameSize_);
  if (FAILED(hr)) return hr;
  if (size_ < frameSize_) {
    Abort();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CCopyFrameParser::CompleteFrame(const void* bytes, uint32_t length, ResyncRequest* resync) {
  // Holding is tested first because Room means nothing without a buffer.
  if (!Holding() || Room() < length) {
    AbortBuffer();
    return E_FAIL;
  }
  std::memcpy(cursor_, bytes, length);
  cursor_ += length;
  HRESULT hr = CompleteBuffer(resync);
  // After a failed delivery the mark stays set for the next frame.
  if (SUCCEEDED(hr)) discontinuityMark_ = false;
  return hr;
}
