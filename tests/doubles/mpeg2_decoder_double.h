// Stands in for a user's MPEG-2 video decoder: takes MPEG-2 video, finds the pictures in the
// elementary stream (picture start codes, across sample boundaries) and delivers one
// uncompressed RGB32 frame of a solid colour per picture, stamped from the stream's times.
#pragma once

#include <vector>

#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/transform_double.h"

class CMpeg2DecoderDouble : public CTransformDouble {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

 protected:
  HRESULT CheckInputType(const CMediaType* pmt) override;
  void OnInputConnected(const CMediaType& type) override;
  HRESULT GetOutputType(int position, CMediaType* pmt) override;
  long OutputBufferSize() override { return m_Width * m_Height * 4; }
  HRESULT Process(IMediaSample* sample) override;
  void OnFlush() override;

 private:
  CMpeg2DecoderDouble(LPUNKNOWN outer, HRESULT* phr);

  LONG m_Width = kTestDefaultWidth, m_Height = kTestDefaultHeight;
  LONG m_AspectX = 4, m_AspectY = 3;
  REFERENCE_TIME m_FrameTime = 333667;
  std::vector<BYTE> m_Frame;       // the picture every frame carries
  DWORD m_StartCode = 0xFFFFFFFF;  // the last four bytes seen
  REFERENCE_TIME m_Next = -1;      // time of the next frame; -1 before the first stamped sample
  bool m_Discontinuity = true;
};
