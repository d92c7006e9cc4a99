/*
 * Declares the tee's input pin, which locks with the tee itself and passes the stream on to the
 * output pins.
 */
#pragma once

#include "dshow/base_input_pin.h"

class CTee;

class CTeeInputPin : public CBaseInputPin {
 public:
  CTeeInputPin(CTee* tee, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;

  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  /* Handed out without an added reference, so the caller must not release it. */
  IQualityControl* QualitySink() const { return m_pQSink; }

 private:
  /* Not owned; the pin is a member of the tee and cannot outlive it. */
  CTee* m_pTee;
  /* True while CheckMediaType is asking the peers; guarded by the tee's lock. */
  bool m_bInsideCheck = false;
};
