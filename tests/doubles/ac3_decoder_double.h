// Stands in for a user's AC-3 audio decoder: takes AC-3, frames the sync frames (across sample
// boundaries) and delivers for each one 1,536 samples of silence as stereo 16-bit PCM at the
// rate the input type announces (48 kHz when it does not), stamped from the stream's times.
#pragma once

#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/transform_double.h"

class CAc3DecoderDouble : public CTransformDouble {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  static constexpr long kFrameSamples = 1536;
  static constexpr long kFrameBytes = kFrameSamples * 4;

 protected:
  HRESULT CheckInputType(const CMediaType* pmt) override;
  void OnInputConnected(const CMediaType& type) override;
  HRESULT GetOutputType(int position, CMediaType* pmt) override;
  long OutputBufferSize() override { return kFrameBytes; }
  HRESULT Process(IMediaSample* sample) override;
  void OnFlush() override;

 private:
  CAc3DecoderDouble(LPUNKNOWN outer, HRESULT* phr);

  BYTE m_Header[5] = {};  // the start of the frame being framed
  int m_HeaderBytes = 0;
  long m_Skip = 0;  // bytes of the current frame still to pass
  DWORD m_Rate = 48000;
  REFERENCE_TIME m_Next = -1;
  bool m_Discontinuity = true;
};
