// ITextRenderer: the text renderer's own interface. It hands back the now-playing record of the
// last channel info sample that reached the renderer.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <strmif.h>

#include "tables/store/now_playing.h"

// {BE0FC981-0EDC-42B4-BDA9-45BAFC6F5F78}
inline constexpr GUID IID_ITextRenderer = {
    0xBE0FC981, 0x0EDC, 0x42B4, {0xBD, 0xA9, 0x45, 0xBA, 0xFC, 0x6F, 0x5F, 0x78}};

struct ITextRenderer : public IUnknown {
  // Decodes the kept sample into the record (only fields present in the sample change, so clear
  // it first) and gives its start time; E_FAIL before any sample.
  virtual HRESULT STDMETHODCALLTYPE GetChannelInfo(NowPlayingRecord* record, REFERENCE_TIME* start) = 0;
};

__CRT_UUID_DECL(ITextRenderer, 0xBE0FC981, 0x0EDC, 0x42B4, 0xBD, 0xA9, 0x45, 0xBA, 0xFC, 0x6F, 0x5F, 0x78)
