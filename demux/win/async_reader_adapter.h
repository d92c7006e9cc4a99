// The upstream IAsyncReader as the program-stream analyzer reads it.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "demux/async_byte_reader.h"

// Must be created with new: the count starts at 1 for the creator, and the last Release deletes
// the object, which then lets go of the upstream reader.
class CAsyncReaderAdapter : public CIAsyncByteReader {
 public:
  explicit CAsyncReaderAdapter(IAsyncReader* reader) : reader_(reader) { reader_->AddRef(); }
  uint32_t AddRef() override { return uint32_t(InterlockedIncrement(&refs_)); }
  uint32_t Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return uint32_t(left);
  }
  HRESULT Length(int64_t* total) override {
    LONGLONG length = 0, available = 0;
    HRESULT hr = reader_->Length(&length, &available);
    *total = length;
    return hr;
  }
  // IAsyncReader reports a short read at the end of the stream as S_FALSE, a success code. It
  // becomes E_FAIL here, so S_OK means the whole buffer was filled.
  HRESULT SyncRead(int64_t position, uint32_t length, uint8_t* buffer) override {
    HRESULT hr = reader_->SyncRead(position, LONG(length), buffer);
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
  }

 protected:
  ~CAsyncReaderAdapter() override { reader_->Release(); }

 private:
  IAsyncReader* reader_;
  volatile LONG refs_ = 1;
};
