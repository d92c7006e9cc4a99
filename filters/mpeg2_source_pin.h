// CPin: the "Video", "Audio" and "Text" outputs of the recording playback source. Each has its
// one media type and an allocator of its own ("CMyAllocator") of 8,192-byte samples, and answers
// IMediaSeeking for the filter.
#pragma once

#include "filters/source_pin.h"

class CMPEG2Source;

class CPin : public CSourcePin, public IMediaSeeking {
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

  // IMediaSeeking: the filter's, except the capabilities, the duration and SetPositions, which
  // only the first pin passes on.
  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP CheckCapabilities(DWORD* caps) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

 private:
  IMediaSeeking* Seeking();

  CMPEG2Source* m_pSource;
  Kind m_Kind;
  CMediaType m_Type;
};
