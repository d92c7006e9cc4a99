// CTextOutFilter ("text renderer"): at the end of a player chain it keeps the last channel info
// sample that reached it and decodes it on request, so the banner can show what was on air at
// the played position.
#pragma once

#include <windows.h>

#include "dshow/base_renderer.h"
#include "filters/itext_renderer.h"

// {6C88AAEA-9C49-4C10-8D28-FA15BBC36774}
inline constexpr GUID CLSID_TolvaneWorksTextRenderer = {
    0x6C88AAEA, 0x9C49, 0x4C10, {0x8D, 0x28, 0xFA, 0x15, 0xBB, 0xC3, 0x67, 0x74}};

class CTextOutFilter : public CBaseRenderer, public ITextRenderer {
 public:
  // Samples of this size or more are not kept.
  static constexpr long kKeptBytes = 2544;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // ITextRenderer
  STDMETHODIMP GetChannelInfo(NowPlayingRecord* record, REFERENCE_TIME* start) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  void OnReceiveFirstSample(IMediaSample* sample) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;

 private:
  CTextOutFilter(LPUNKNOWN outer, HRESULT* phr);
  void Keep(IMediaSample* sample);

  // Under the renderer lock.
  BYTE m_Kept[kKeptBytes] = {};
  long m_KeptLength = 0;
  REFERENCE_TIME m_KeptStart = 0;
  bool m_bKept = false;
};
