// IMPEG2Source: the recording playback source's own interface. It takes the sink filter whose
// file is to be played while it grows.
#pragma once

#include <windows.h>
#include <strmif.h>

// {8A11AED2-4139-42A7-BEF1-09F1608E4084}
inline constexpr GUID IID_IMPEG2Source = {0x8A11AED2, 0x4139, 0x42A7, {0xBE, 0xF1, 0x09, 0xF1, 0x60, 0x8E, 0x40, 0x84}};

struct IMPEG2Source : public IUnknown {
  // Keeps the filter (not referenced), opens the file an earlier Load named and keeps the
  // recording list from being loaded.
  virtual HRESULT STDMETHODCALLTYPE SetSinkFilter(IBaseFilter* filter) = 0;
};

__CRT_UUID_DECL(IMPEG2Source, 0x8A11AED2, 0x4139, 0x42A7, 0xBE, 0xF1, 0x09, 0xF1, 0x60, 0x8E, 0x40, 0x84)
