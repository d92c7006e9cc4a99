#include "demux/win/shared_mem_win.h"

#include <new>

CMpeg2WinSharedMem::~CMpeg2WinSharedMem() { Close(); }

CMpeg2SharedMem* CMpeg2WinSharedMem::Make() { return new (std::nothrow) CMpeg2WinSharedMem; }

void CMpeg2WinSharedMem::Close() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  view_ = nullptr;
  mapping_ = nullptr;
  size_ = 0;
}

HRESULT CMpeg2WinSharedMem::Create(const char* name, uint32_t size) {
  Close();
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
  if (!mapping_) return HRESULT_FROM_WIN32(GetLastError());
  // Exactly the size needed: a mapping of that name made smaller elsewhere then fails here
  // instead of giving a view that the counters would overrun.
  view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
  if (!view_) {
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    Close();
    return FAILED(hr) ? hr : E_FAIL;
  }
  size_ = size;
  return S_OK;
}
