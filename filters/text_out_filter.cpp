/*
 * Ends a chain by copying each channel info sample that fits into a fixed buffer, and decodes that
 * copy only when GetChannelInfo asks. The streaming side writes through Keep and the caller's side
 * reads, both under the renderer lock, so bytes, length and start time belong to one sample.
 */
#include "filters/text_out_filter.h"

#include <cstring>
#include <new>

#include "dshow/finish_create.h"
#include "filters/channel_info_codec.h"
#include "filters/channel_info_type.h"

CUnknown* WINAPI CTextOutFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CTextOutFilter(outer, &hr), hr, phr);
}

CTextOutFilter::CTextOutFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseRenderer(CLSID_TolvaneWorksTextRenderer, L"text renderer", outer, phr) {}

STDMETHODIMP CTextOutFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ITextRenderer) return GetInterface(static_cast<ITextRenderer*>(this), ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTextOutFilter::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return *pmt->Type() == MEDIATYPE_ChannelInfo ? S_OK : E_INVALIDARG;
}

void CTextOutFilter::Keep(IMediaSample* sample) {
  CAutoLock lock(&m_RendererLock);
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without a time stamp is kept with start 0.
  if (FAILED(sample->GetTime(&start, &stop))) start = 0;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return;
  long length = sample->GetActualDataLength();
  // A sample of 2543 bytes is kept; one of 2544 leaves the previous bytes, length and start
  // untouched.
  if (length >= 0 && length < kKeptBytes) {
    std::memcpy(m_Kept, data, size_t(length));
    m_KeptLength = length;
    m_KeptStart = start;
  }
  m_bKept = true;
}

// Keeping the first sample here makes its record available before DoRenderSample has run.
void CTextOutFilter::OnReceiveFirstSample(IMediaSample* sample) { Keep(sample); }

HRESULT CTextOutFilter::DoRenderSample(IMediaSample* sample) {
  Keep(sample);
  return S_OK;
}

STDMETHODIMP CTextOutFilter::GetChannelInfo(NowPlayingRecord* record, REFERENCE_TIME* start) {
  if (!record || !start) return E_POINTER;
  CAutoLock lock(&m_RendererLock);
  // Until a sample has been through Keep there is nothing to decode.
  if (!m_bKept) return E_FAIL;
  DecodeChannelInfo(*record, m_Kept, size_t(m_KeptLength));
  *start = m_KeptStart;
  return S_OK;
}
