/*
 * Builds the filter with its two pins, which share the filter's lock, and owns them until the
 * destructor. GetPin gives the input for 0, the output for 1 and null for any other index.
 */
#include "filters/video_analyzer.h"

#include <new>

#include "dshow/finish_create.h"
#include "filters/video_analyzer_input_pin.h"
#include "filters/video_analyzer_output_pin.h"

CUnknown* WINAPI CVideoAnalyzer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CVideoAnalyzer(outer, &hr), hr, phr);
}

CVideoAnalyzer::CVideoAnalyzer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(L"Video Analyzer", outer, &m_Lock, CLSID_TolvaneWorksVideoAnalyzer, phr) {
  m_pInput = new (std::nothrow) CVideoAnalyzerInputPin(this, &m_Lock, phr);
  m_pOutput = new (std::nothrow) CVideoAnalyzerOutputPin(this, &m_Lock, phr);
  // A failed allocation leaves a null pin, which the destructor's delete accepts.
  if ((!m_pInput || !m_pOutput) && phr) *phr = E_OUTOFMEMORY;
}

CVideoAnalyzer::~CVideoAnalyzer() {
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CVideoAnalyzer::GetPin(int n) {
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}
