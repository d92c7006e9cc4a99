// The analyzer's "Input": MPEG-2 video. Each sample is tagged with the first sequence header that
// starts in it and handed on to the output pin.
#pragma once

#include <cstdint>

#include "dshow/base_input_pin.h"

class CVideoAnalyzer;

class CVideoAnalyzerInputPin : public CBaseInputPin {
 public:
  CVideoAnalyzerInputPin(CVideoAnalyzer* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT Inactive() override;

  // Where the first sequence header starts in these bytes, counting one that began in the bytes
  // before them (it then starts at 0); -1 when none.
  long FindSequenceHeader(const BYTE* data, long size);

 private:
  CVideoAnalyzer* m_pAnalyzer;
  uint32_t m_Shift = 0xFFFFFFFF;  // the last bytes seen, across samples
};
