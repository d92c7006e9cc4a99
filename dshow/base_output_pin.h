#pragma once
#include "dshow/base_pin.h"

// An output pin that delivers through the connected pin's IMemInputPin.
class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  ~CBaseOutputPin() override;

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  // Commits the allocator when connected; nothing to do otherwise.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The peer's allocator first (sized by DecideBufferSize), then our own from InitAllocator.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator);
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT InitAllocator(IMemAllocator** ppAllocator);

  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Stream control arrives at input pins only.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  IMemAllocator* Allocator() const { return m_pAllocator; }
  IMemInputPin* ConnectedMemInputPin() const { return m_pInputPin; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;  // one reference while connected
  IMemInputPin* m_pInputPin = nullptr;    // the peer's, one reference while connected
};
