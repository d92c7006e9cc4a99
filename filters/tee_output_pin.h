#pragma once

#include "dshow/queued_output_pin.h"

class CTee;

// Counts its own references: a surplus unconnected pin goes away when its last outside
// reference does, and every outside reference also holds the tee.
class CTeeOutputPin : public CQueuedOutputPin {
 public:
  CTeeOutputPin(LPCWSTR name, CTee* tee, HRESULT* phr, int number);
  ~CTeeOutputPin() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
  // Drops the tee's own reference (no tee reference to give back).
  ULONG ReleaseFromTee();

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT InitAllocator(IMemAllocator** ppAllocator) override;

  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

  int Number() const { return m_Number; }
  bool HoldsSeek() const { return m_bHoldsSeek; }
  void DropSeek();

 private:
  ULONG Decrement();

  CTee* m_pTee;
  int m_Number;
  IUnknown* m_pPosition = nullptr;  // the seeking pass-through, aggregated
  bool m_bHoldsSeek = false;
  bool m_bInsideCheck = false;
  volatile LONG m_cOurRef = 1;  // the tee's reference
};
