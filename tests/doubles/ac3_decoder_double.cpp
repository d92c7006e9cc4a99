/*
 * Turns incoming AC-3 bytes into silent PCM buffers, one for each frame header it recognises. The
 * input type fixes the rate first, which the output type and frame duration then use. Process runs
 * a small state machine over header bytes and bytes to skip, kept in members so that a frame may
 * span samples. OnFlush resets that state.
 */
#include "tests/doubles/ac3_decoder_double.h"

#include "tests/doubles/ac3_frame.h"
#include "tests/doubles/double_counters.h"
#include "dshow/thread_name.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

CUnknown* WINAPI CAc3DecoderDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAc3DecoderDouble(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CAc3DecoderDouble::CAc3DecoderDouble(LPUNKNOWN outer, HRESULT* phr)
    : CTransformDouble(TEXT("AC-3 decoder double"), outer, CLSID_TestAc3Decoder, phr, L"Audio Input", L"Audio Output") {
}

HRESULT CAc3DecoderDouble::CheckInputType(const CMediaType* pmt) {
  return *pmt->Type() == MEDIATYPE_Audio && *pmt->Subtype() == MEDIASUBTYPE_DOLBY_AC3 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CAc3DecoderDouble::OnInputConnected(const CMediaType& type) {
  // The output runs at the rate the stream announces.
  m_Rate = 48000;
  if (*type.FormatType() == FORMAT_WaveFormatEx && type.FormatLength() >= sizeof(WAVEFORMATEX)) {
    DWORD rate = reinterpret_cast<const WAVEFORMATEX*>(type.Format())->nSamplesPerSec;
    // Any other announced rate leaves 48000 in place.
    if (rate == 48000 || rate == 44100 || rate == 32000) m_Rate = rate;
  }
}

HRESULT CAc3DecoderDouble::GetOutputType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = m_Rate;
  wfx.wBitsPerSample = 16;
  wfx.nBlockAlign = 4;
  wfx.nAvgBytesPerSec = m_Rate * 4;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&MEDIASUBTYPE_PCM);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  pmt->SetSampleSize(4);
  return S_OK;
}

HRESULT CAc3DecoderDouble::Process(IMediaSample* sample) {
  DoubleCounters* shared = SharedDoubleCounters();
  if (shared) InterlockedIncrement(&shared->audioReceived);
  // The thread_local initializer runs once per thread, so only the first sample on a thread names
  // it.
  static thread_local bool named = (NameCurrentThread(L"audio decoder"), true);
  (void)named;
  const AM_SAMPLE2_PROPERTIES* props = Input()->SampleProps();
  if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) m_Discontinuity = true;
  bool stamped = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  HRESULT hr = S_OK;
  for (long i = 0; i < length && hr == S_OK;) {
    // Skipping the payload keeps a 0B 77 inside it from passing for a header.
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
      // In 0B 0B 77 the second 0B may itself start the sync word, so it still counts as the first
      // byte.
      m_HeaderBytes = b == 0x0B ? 1 : 0;
      continue;
    }
    m_Header[m_HeaderBytes++] = b;
    if (m_HeaderBytes < 5) continue;
    m_HeaderBytes = 0;
    long frame = ac3::FrameBytes(m_Header[4]);
    if (frame < 5) continue;
    // Five bytes are already consumed: a fifth byte of 0x1C gives 768 words, 1536 bytes, leaving
    // 1531 to skip.
    m_Skip = frame - 5;
    // Only the first frame found takes the sample's time; later ones add 320000 units (32 ms) each
    // at 48 kHz.
    if (stamped) {
      m_Next = props->tStart;
      stamped = false;
    }
    const REFERENCE_TIME frameTime = ac3::FrameTime(m_Rate);
    REFERENCE_TIME start = m_Next, stop = m_Next + frameTime;
    hr = Send(nullptr, kFrameBytes, m_Next >= 0 ? &start : nullptr, m_Next >= 0 ? &stop : nullptr, true,
              m_Discontinuity);
    if (hr == S_OK) {
      if (shared) InterlockedIncrement(&shared->audioDelivered);
      m_Discontinuity = false;
    }
    if (m_Next >= 0) m_Next += frameTime;
  }
  // S_FALSE from Send ends the loop but is reported as S_OK.
  return SUCCEEDED(hr) ? S_OK : hr;
}

void CAc3DecoderDouble::OnFlush() {
  m_HeaderBytes = 0;
  m_Skip = 0;
  // A negative time means unknown: frames go out unstamped until a sample brings a valid time.
  m_Next = -1;
  m_Discontinuity = true;
}
