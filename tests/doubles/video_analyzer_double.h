// Stands in for the platform's MPEG-2 Video Stream Analyzer under its class identifier: MPEG-2
// video in, the same stream out with its times and flags, for the stream buffer sink behind it.
#pragma once

#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/transform_double.h"

class CVideoAnalyzerDouble : public CTransformDouble {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

 protected:
  HRESULT CheckInputType(const CMediaType* pmt) override;
  HRESULT GetOutputType(int position, CMediaType* pmt) override;
  long OutputBufferSize() override { return 256 * 1024; }
  HRESULT Process(IMediaSample* sample) override;

 private:
  CVideoAnalyzerDouble(LPUNKNOWN outer, HRESULT* phr);
};
