/*
 * Passes MPEG-2 video through unchanged in place of the platform's analyzer. CreateInstance builds
 * the filter, the type methods offer the input's own media type as the output, and Process sends
 * each sample on with its times and flags.
 */
#include "tests/doubles/video_analyzer_double.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include "tests/doubles/double_switches.h"

CUnknown* WINAPI CVideoAnalyzerDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The switch lets a test act out a filter that cannot be created; the caller sees the same
  // E_OUTOFMEMORY as for a real allocation failure.
  if (DoubleSwitch(kRefuseVariable, L"MPEG-2 Video Stream Analyzer")) {
    if (phr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  auto* filter = new (std::nothrow) CVideoAnalyzerDouble(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CVideoAnalyzerDouble::CVideoAnalyzerDouble(LPUNKNOWN outer, HRESULT* phr)
    : CTransformDouble(TEXT("video analyzer double"), outer, CLSID_VideoAnalyzerDouble, phr, L"Input", L"Output") {}

HRESULT CVideoAnalyzerDouble::CheckInputType(const CMediaType* pmt) {
  return *pmt->Type() == MEDIATYPE_Video && *pmt->Subtype() == MEDIASUBTYPE_MPEG2_VIDEO ? S_OK
                                                                                        : VFW_E_TYPE_NOT_ACCEPTED;
}

// One type is offered, at position 0, so position 1 already ends the enumeration.
HRESULT CVideoAnalyzerDouble::GetOutputType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = Input()->CurrentMediaType();
  return S_OK;
}

HRESULT CVideoAnalyzerDouble::Process(IMediaSample* sample) {
  const AM_SAMPLE2_PROPERTIES* props = Input()->SampleProps();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  // At most 256 * 1024 = 262144 bytes of a sample are sent on.
  if (length > OutputBufferSize()) length = OutputBufferSize();
  bool timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  bool stopped = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
  REFERENCE_TIME start = props->tStart, stop = props->tStop;
  // A stop time is passed only together with a valid start time.
  HRESULT hr = Send(data, length, timed ? &start : nullptr, timed && stopped ? &stop : nullptr,
                    (props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0,
                    (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
  // Other success codes, such as S_FALSE, are reported as S_OK.
  return SUCCEEDED(hr) ? S_OK : hr;
}
