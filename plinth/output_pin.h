#pragma once

#include "dshow/base_output_pin.h"
#include "dshow/output_queue.h"

class CFilter;

// Sends the caption byte pairs to the Line 21 decoder through an output queue.
class COutputPin : public CBaseOutputPin {
 public:
  static constexpr long kBufferCount = 20;
  static constexpr long kBufferSize = 256;

  COutputPin(CFilter* filter, HRESULT* phr);
  ~COutputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT InitAllocator(IMemAllocator** ppAllocator) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

 private:
  CFilter* m_pPlinth;
  COutputQueue* m_pOutputQueue = nullptr;
};
