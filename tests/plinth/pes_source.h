// A source that replays video PES payloads one per sample, each with its own presentation
// time (rebased to start at 0), as a demultiplexer's video pin delivers them.
#pragma once

#include <windows.h>

#include <vector>

#include "dshow/source.h"
#include "dshow/source_stream.h"
#include "tests/plinth/ts_pes_reader.h"

class CPesSource;

class CPesSourcePin : public CSourceStream {
 public:
  CPesSourcePin(CPesSource* filter, HRESULT* phr);
  HRESULT GetMediaType(CMediaType* pmt) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Active() override;
  DWORD WorkerThreadId() const { return m_dwWorker; }
  LONG Delivered() const { return m_lIndex; }

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  CPesSource* m_pSource;
  volatile LONG m_lIndex = 0;
  DWORD m_dwWorker = 0;
};

class CPesSource : public CSource {
 public:
  // loop: start over (with a discontinuity) instead of ending the stream.
  static CPesSource* Create(const CMediaType& type, std::vector<PesUnit> units, bool loop = false);
  CPesSourcePin* OutputPin() { return m_pPin; }

 private:
  friend class CPesSourcePin;
  CPesSource(const CMediaType& type, std::vector<PesUnit> units, bool loop, HRESULT* phr);
  CMediaType m_Type;
  std::vector<PesUnit> m_Units;
  bool m_bLoop;
  int64_t m_tFirst = 0;
  CPesSourcePin* m_pPin = nullptr;
};
