// IMediaSeeking of an output pin in pull mode, over the filter's one seeking state: the primary
// pin owns the time format, the others answer as followers; positions become byte offsets for
// the input pin's Seek.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "demux/demux_seeking_state.h"
#include "demux/win/shared_filter_lock.h"

class CMPEG2Demultiplexer;
class CMPEG2DemuxOutputPin;

// It has no reference count of its own, since AddRef and Release go to the pin. The pin, filter
// and state are held as plain pointers and must outlive it; only the lock is counted.
class CMpeg2DemuxMediaSeekingCOM : public IMediaSeeking {
 public:
  // CheckCapabilities masks requests with this value, so a bit added here is promised to callers
  // at once.
  static constexpr DWORD kCapabilities = 0x37;

  CMpeg2DemuxMediaSeekingCOM(CMPEG2DemuxOutputPin* pin, CMPEG2Demultiplexer* filter, DemuxSeekingState* state,
                             SharedFilterLock* lock);
  virtual ~CMpeg2DemuxMediaSeekingCOM();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  // Conversion happens only inside SetPositions and Current, between the current format and bytes;
  // callers cannot ask for it.
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

 private:
  // Decides between the answers of owner and follower. It walks the filter's pin table, so it
  // takes the table lock for a moment.
  bool Primary();
  bool PullMode();
  // Duration and Current expect m_pLock to be held already; their public counterparts take it
  // first.
  HRESULT Duration(LONGLONG* duration);
  HRESULT Current(LONGLONG* current);

  CMPEG2DemuxOutputPin* m_pPin;
  CMPEG2Demultiplexer* m_pFilter;
  DemuxSeekingState* m_pState;
  // Guards positions and rate. SetTimeFormat uses the filter's state lock instead.
  SharedFilterLock* m_pLock;
};
