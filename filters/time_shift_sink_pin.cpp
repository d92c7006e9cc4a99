/*
 * Checks that each input gets its one kind of stream and passes received samples on to the writer.
 * The base class judges a sample first, and the properties it stores then supply the data, time
 * and flags that are queued.
 */
#include "filters/time_shift_sink_pin.h"

#include <uuids.h>

#include "filters/channel_info_type.h"
#include "filters/time_shift_sink.h"
#include "filters/time_shift_writer.h"

CTimeShiftSinkPin::CTimeShiftSinkPin(CTimeShiftSink* sink, CCritSec* lock, HRESULT* phr, LPCWSTR name, Stream stream)
    : CRenderedInputPin(L"Time shift sink input", sink, lock, phr, name), m_pSink(sink), m_Stream(stream) {}

// A wrong type gets S_FALSE, a success code, so callers must compare with S_OK.
HRESULT CTimeShiftSinkPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  switch (m_Stream) {
    case kVideo:
      return *pmt->Type() == MEDIATYPE_Video && *pmt->Subtype() == MEDIASUBTYPE_MPEG2_VIDEO ? S_OK : S_FALSE;
    case kAudio:
      return *pmt->Type() == MEDIATYPE_Audio && *pmt->Subtype() == MEDIASUBTYPE_DOLBY_AC3 ? S_OK : S_FALSE;
    default:
      return *pmt->Type() == MEDIATYPE_ChannelInfo ? S_OK : S_FALSE;
  }
}

STDMETHODIMP CTimeShiftSinkPin::Receive(IMediaSample* sample) {
  CAutoLock lock(ReceiveLock());
  HRESULT hr = CRenderedInputPin::Receive(sample);
  // Anything but S_OK, such as S_FALSE during a flush, means the sample is not to be queued.
  if (hr != S_OK) return hr;
  const AM_SAMPLE2_PROPERTIES* props = SampleProps();
  // -1 stands for "no time", as 0 is a valid start.
  REFERENCE_TIME time = props->dwSampleFlags & AM_SAMPLE_TIMEVALID ? props->tStart : -1;
  bool discontinuity = (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0;
  // The video analyzer says where a sequence header starts.
  uint32_t cut = m_Stream == kVideo ? props->dwTypeSpecificFlags : 0;
  // The cut is one-based: 0 means no sequence header, 1 one at the first byte, 101 one at offset
  // 100. The cast relies on both Stream enums using the same numbers.
  m_pSink->Writer()->Push(CTimeShiftWriter::Stream(m_Stream), props->pbBuffer, props->lActual, time, discontinuity,
                          cut);
  return S_OK;
}
