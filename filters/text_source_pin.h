// CTextSourcePin ("Out"): the text source's output; its worker repeats the current channel info
// sample once a second.
#pragma once

#include "dshow/source_stream.h"

class CTextSource;

class CTextSourcePin : public CSourceStream {
 public:
  CTextSourcePin(HRESULT* phr, CTextSource* filter);

  HRESULT GetMediaType(CMediaType* pmt) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT DoBufferProcessingLoop() override;

 private:
  // Waits up to `ms` for a command; true when one is pending (it stays pending).
  bool WaitForCommand(DWORD ms);

  CTextSource* m_pText;
};
