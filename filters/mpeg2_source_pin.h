// CPin: the "Video", "Audio" and "Text" outputs of the recording playback source. Each has its
// one media type and an allocator of its own ("CMyAllocator") of 8,192-byte samples, and answers
// IMediaSeeking for the filter.
#pragma once

#include "dshow/source_seeking_forwarder.h"
#include "filters/source_pin.h"

class CMPEG2Source;

class CPin : public CSourcePin, public CSourceSeekingForwarder {
 public:
  enum Kind { kVideo = 1, kAudio = 2, kText = 3 };
  static constexpr long kBufferBytes = 8192;

  CPin(CMPEG2Source* source, HRESULT* phr, LPCWSTR name, Kind kind);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Deliver(IMediaSample* sample) override;

  Kind PinKind() const { return m_Kind; }
  // Room for 100 waiting samples: the worker fills all three pins in turn, so one pin's queue
  // takes a burst while the others' are served.
  static constexpr LONG kQueueListSize = 100;

  // IMediaSeeking: the filter's, through the layer's forwarder, except the capabilities, which
  // the pin answers, and SetPositions, which only the first pin passes on.
  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;

 protected:
  QueueSettings GetQueueSettings() override;

 private:
  Kind m_Kind;
  CMediaType m_Type;
};
