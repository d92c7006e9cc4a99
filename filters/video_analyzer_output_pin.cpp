/*
 * Offers downstream exactly what the input pin has agreed with upstream: its media type and its
 * allocator. The input must therefore be connected first; until then both type methods answer
 * VFW_E_NOT_CONNECTED.
 */
#include "filters/video_analyzer_output_pin.h"

#include <vfwmsgs.h>

#include "filters/video_analyzer.h"
#include "filters/video_analyzer_input_pin.h"

CVideoAnalyzerOutputPin::CVideoAnalyzerOutputPin(CVideoAnalyzer* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(L"Video Analyzer output", filter, lock, phr, L"Output"), m_pAnalyzer(filter) {}

HRESULT CVideoAnalyzerOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  CVideoAnalyzerInputPin* input = m_pAnalyzer->Input();
  if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
  return *pmt == input->CurrentMediaType() ? S_OK : S_FALSE;
}

HRESULT CVideoAnalyzerOutputPin::GetMediaType(int position, CMediaType* pmt) {
  CVideoAnalyzerInputPin* input = m_pAnalyzer->Input();
  if (position < 0) return E_INVALIDARG;
  if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
  // There is one type to offer, at position 0; later positions end the enumeration.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = input->CurrentMediaType();
  return S_OK;
}

// The samples are the upstream allocator's, handed on read-only.
HRESULT CVideoAnalyzerOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) {
  if (!pin || !ppAllocator) return E_POINTER;
  IMemAllocator* shared = m_pAnalyzer->Input()->Allocator();
  if (!shared) return VFW_E_NO_ALLOCATOR;
  // TRUE tells the downstream pin that the samples are read-only.
  HRESULT hr = pin->NotifyAllocator(shared, TRUE);
  if (FAILED(hr)) return hr;
  *ppAllocator = shared;
  // The caller receives its own reference, taken only once the downstream pin has accepted the
  // allocator; on failure ppAllocator is left untouched.
  shared->AddRef();
  return S_OK;
}
