#pragma once
#include "dshow/base_pin.h"

// An input pin that takes samples through IMemInputPin.
class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

  HRESULT BreakConnect() override;
  // Decommits the allocator (an upstream thread waiting for a buffer wakes), then waits for a
  // Receive that holds the receive lock.
  HRESULT Inactive() override;

  // S_OK when a sample may be taken now: VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE when
  // stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after a fatal stream error.
  virtual HRESULT CheckStreaming();
  // The check of a type that arrives on a sample, on the streaming thread: CheckMediaType
  // unless a pin whose check takes its filter lock answers without it (a Receive never takes the
  // filter lock).
  virtual HRESULT CheckSampleType(const CMediaType* type) { return CheckMediaType(type); }
  BOOL IsFlushing() const { return m_bFlushing; }
  BOOL IsReadOnly() const { return m_bReadOnly; }
  // The properties of the sample Receive is handling.
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }
  IMemAllocator* Allocator() const { return m_pAllocator; }
  // Held by a derived Receive (and EndOfStream) for its whole work, so that stopping and
  // flushing can wait for it. Lock order: the filter lock, then this one; a Receive holding it
  // never takes the filter lock.
  CCritSec* ReceiveLock() { return &m_csReceive; }

 protected:
  CCritSec m_csReceive;
  IMemAllocator* m_pAllocator = nullptr;  // the allocator notified (or made by GetAllocator)
  BOOL m_bReadOnly = FALSE;
  BOOL m_bFlushing = FALSE;
  AM_SAMPLE2_PROPERTIES m_SampleProps{};
  AM_MEDIA_TYPE* m_pOwnedSampleType = nullptr;  // a type we must free after Receive
};
