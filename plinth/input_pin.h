/*
 * Joins the streaming side of a DirectShow input pin to the extractor's sink interface. The sink
 * base is private, so only the pin itself can hand it out, which it does when it creates the
 * extractor.
 */
#pragma once

#include <memory>

#include "dshow/base_input_pin.h"
#include "plinth/caption_extractor.h"

class CFilter;

// Takes the video elementary stream and feeds every byte to the caption extractor, which
// delivers through the output pin.
class CInputPin : public CBaseInputPin, private ICaptionSink {
 public:
  CInputPin(CFilter* filter, HRESULT* phr);
  ~CInputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;

  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveCanBlock() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  // ICaptionSink
  int64_t LatestSampleTime() override { return m_tLastStart; }
  bool DeliverCaptions(const CaptionSample& sample) override;

  // Not owned: the filter owns this pin and deletes it.
  CFilter* m_pPlinth;
  // The answer to LatestSampleTime. Neither a reset nor a flush clears it, so it holds until the
  // next sample with a valid time.
  REFERENCE_TIME m_tLastStart = 0;
  REFERENCE_TIME m_tLastStop = 0;
  // Owned by the pin, which is also its sink, so the two end together.
  std::unique_ptr<CCaptionExtractor> m_pExtractor;
};
