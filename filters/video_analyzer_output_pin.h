// The analyzer's "Output": the input's media type, and the input's allocator handed on, so the
// samples pass through without a copy.
#pragma once

#include "dshow/base_output_pin.h"

class CVideoAnalyzer;

class CVideoAnalyzerOutputPin : public CBaseOutputPin {
 public:
  CVideoAnalyzerOutputPin(CVideoAnalyzer* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) override;
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }

 private:
  CVideoAnalyzer* m_pAnalyzer;
};
