/*
 * Declares the caption output pin: the queued base class sends the samples, and this class adds
 * the media type and buffer rules.
 */
#pragma once

#include "dshow/queued_output_pin.h"

class CFilter;

// Sends the caption byte pairs to the Line 21 decoder through an output queue.
class COutputPin : public CQueuedOutputPin {
 public:
  static constexpr long kBufferCount = 20;
  // Equal to CCaptionExtractor::kCaptionBytes, so the largest caption sample fits in one buffer.
  // Change the two together.
  static constexpr long kBufferSize = 256;

  COutputPin(CFilter* filter, HRESULT* phr);
  ~COutputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT InitAllocator(IMemAllocator** ppAllocator) override;

  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

 private:
  CFilter* m_pPlinth;
};
