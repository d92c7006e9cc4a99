/*
 * Serves stream bytes from one cached block, refilled from the requested position when it holds
 * too few. Returned pointers lead into that block, so a later refill overwrites what they show.
 */
#include "demux/async_reader_window.h"

CIAsyncReader::CIAsyncReader(CIAsyncByteReader* reader) : reader_(reader), window_(kWindow) {
  if (reader_) reader_->AddRef();
}

CIAsyncReader::~CIAsyncReader() {
  if (reader_) reader_->Release();
}

int64_t CIAsyncReader::TotalLength() {
  // 0 stands for not known yet, so a failed query is repeated on the next call.
  if (total_ == 0 && reader_) {
    int64_t total = 0;
    if (SUCCEEDED(reader_->Length(&total)) && total > 0) total_ = total;
  }
  return total_;
}

uint32_t CIAsyncReader::FillWindow(int64_t position) {
  int64_t left = TotalLength() - position;
  if (left <= 0 || position < 0) return 0;
  // SyncRead is all or nothing, so near the end only the remaining bytes are requested.
  uint32_t n = left < int64_t(kWindow) ? uint32_t(left) : kWindow;
  if (FAILED(reader_->SyncRead(position, n, window_.data()))) {
    // A failed read may have overwritten part of the block, so its old range is forgotten.
    windowPosition_ = -1;
    windowBytes_ = 0;
    return 0;
  }
  windowPosition_ = position;
  windowBytes_ = n;
  return n;
}

const uint8_t* CIAsyncReader::GetBytes(int64_t position, uint32_t* count) {
  int64_t total = TotalLength();
  if (position < 0 || position >= total) return nullptr;
  if (windowPosition_ >= 0 && position >= windowPosition_ && position < windowPosition_ + windowBytes_) {
    uint32_t offset = uint32_t(position - windowPosition_);
    uint32_t inHand = windowBytes_ - offset;
    if (*count == 0 || inHand >= *count) {
      *count = inHand;
      return window_.data() + offset;
    }
  }
  // Near the end this can yield fewer bytes than asked, so callers must check the count.
  uint32_t n = FillWindow(position);
  if (n == 0) return nullptr;
  *count = n;
  return window_.data();
}
