// CVideoAnalyzer ("Video Analyzer"): sits between the demultiplexer's video pin and the time-shift
// sink. It passes every MPEG-2 video sample through unchanged (the upstream allocator's own
// samples) and tells the sink where a sequence header starts in it: the sample's type-specific
// flags hold that offset plus one (0 when none), so the sink can begin new files where a decoder
// can begin.
#pragma once

#include <windows.h>

#include "dshow/base_filter.h"

// {3C8E5B42-91D7-4F6A-B0E3-7A2D65C1F894}
inline constexpr GUID CLSID_TolvaneWorksVideoAnalyzer = {
    0x3C8E5B42, 0x91D7, 0x4F6A, {0xB0, 0xE3, 0x7A, 0x2D, 0x65, 0xC1, 0xF8, 0x94}};

class CVideoAnalyzerInputPin;
class CVideoAnalyzerOutputPin;

class CVideoAnalyzer : public CBaseFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CVideoAnalyzer() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  CVideoAnalyzerInputPin* Input() const { return m_pInput; }
  CVideoAnalyzerOutputPin* Output() const { return m_pOutput; }

 private:
  CVideoAnalyzer(LPUNKNOWN outer, HRESULT* phr);

  CCritSec m_Lock;
  CVideoAnalyzerInputPin* m_pInput = nullptr;
  CVideoAnalyzerOutputPin* m_pOutput = nullptr;
};
