// ITextSource: the text source's own interface. It takes the now-playing record that the
// source sends down the text stream once a second.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "tables/store/now_playing.h"

// {7738C13F-4AB3-4792-8F65-0A370C7ABAF6}
inline constexpr GUID IID_ITextSource = {0x7738C13F, 0x4AB3, 0x4792, {0x8F, 0x65, 0x0A, 0x37, 0x0C, 0x7A, 0xBA, 0xF6}};

struct ITextSource : public IUnknown {
  // A 64-bit value kept in win.ini ("TextSource", low half "param1", high half "param2").
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONGLONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(LONGLONG value) = 0;
  // Serialises the record into the sample the source repeats.
  virtual HRESULT STDMETHODCALLTYPE SetChannelInfo(const NowPlayingRecord* record) = 0;
};

__CRT_UUID_DECL(ITextSource, 0x7738C13F, 0x4AB3, 0x4792, 0x8F, 0x65, 0x0A, 0x37, 0x0C, 0x7A, 0xBA, 0xF6)
