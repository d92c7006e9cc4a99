#include "tests/doubles/ac3_decoder_double.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace {

// Frame sizes in 16-bit words at 48 kHz by frmsizecod / 2 (ATSC A/52 table 5.18).
constexpr long kWords48k[19] = {64,  80,  96,  112, 128, 160, 192,  224,  256, 320,
                                384, 448, 512, 640, 768, 896, 1024, 1152, 1280};

// The length in bytes of the frame whose header starts with these five bytes; 0 when unknown.
long FrameLength(const BYTE* header) {
  int fscod = header[4] >> 6, frmsizecod = header[4] & 0x3F;
  if (frmsizecod >= 38) return 0;
  long words = kWords48k[frmsizecod / 2];
  switch (fscod) {
    case 0:  // 48 kHz
      return words * 2;
    case 1:  // 44.1 kHz: 69.66 % of the 48 kHz size, plus one word for odd codes
      return (words * 441 / 480 + (frmsizecod & 1)) * 2;
    case 2:  // 32 kHz
      return words * 3;
    default:
      return 0;
  }
}

}  // namespace

CUnknown* WINAPI CAc3DecoderDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAc3DecoderDouble(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CAc3DecoderDouble::CAc3DecoderDouble(LPUNKNOWN outer, HRESULT* phr)
    : CTransformDouble(TEXT("AC-3 decoder double"), outer, CLSID_TestAc3Decoder, phr, L"Audio Input", L"Audio Output") {
}

STDMETHODIMP CAc3DecoderDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPlatformDoubleStats) return GetInterface(static_cast<IPlatformDoubleStats*>(this), ppv);
  return CTransformDouble::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAc3DecoderDouble::GetCounts(LONG* received, LONG* delivered) {
  if (!received || !delivered) return E_POINTER;
  *received = m_Received;
  *delivered = m_Delivered;
  return S_OK;
}

HRESULT CAc3DecoderDouble::CheckInputType(const CMediaType* pmt) {
  return *pmt->Type() == MEDIATYPE_Audio && *pmt->Subtype() == MEDIASUBTYPE_DOLBY_AC3 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAc3DecoderDouble::GetOutputType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 48000;
  wfx.wBitsPerSample = 16;
  wfx.nBlockAlign = 4;
  wfx.nAvgBytesPerSec = 48000 * 4;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&MEDIASUBTYPE_PCM);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  pmt->SetSampleSize(4);
  return S_OK;
}

HRESULT CAc3DecoderDouble::Process(IMediaSample* sample) {
  InterlockedIncrement(&m_Received);
  const AM_SAMPLE2_PROPERTIES* props = Input()->SampleProps();
  if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_Discontinuity = true;
  bool stamped = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  HRESULT hr = S_OK;
  for (long i = 0; i < length && hr == S_OK;) {
    if (m_Skip > 0) {
      long n = length - i < m_Skip ? length - i : m_Skip;
      i += n;
      m_Skip -= n;
      continue;
    }
    // Looking for the sync word 0B 77, then the rest of the five header bytes.
    BYTE b = data[i++];
    if (m_HeaderBytes == 0 && b != 0x0B) continue;
    if (m_HeaderBytes == 1 && b != 0x77) {
      m_HeaderBytes = b == 0x0B ? 1 : 0;
      continue;
    }
    m_Header[m_HeaderBytes++] = b;
    if (m_HeaderBytes < 5) continue;
    m_HeaderBytes = 0;
    long frame = FrameLength(m_Header);
    if (frame < 5) continue;
    m_Skip = frame - 5;
    if (stamped) {
      m_Next = props->tStart;
      stamped = false;
    }
    REFERENCE_TIME start = m_Next, stop = m_Next + kFrameTime;
    hr = Send(nullptr, kFrameBytes, m_Next >= 0 ? &start : nullptr, m_Next >= 0 ? &stop : nullptr, true,
              m_Discontinuity);
    if (hr == S_OK) {
      InterlockedIncrement(&m_Delivered);
      m_Discontinuity = false;
    }
    if (m_Next >= 0) m_Next += kFrameTime;
  }
  return SUCCEEDED(hr) ? S_OK : hr;
}

void CAc3DecoderDouble::OnFlush() {
  m_HeaderBytes = 0;
  m_Skip = 0;
  m_Next = -1;
  m_Discontinuity = true;
}
