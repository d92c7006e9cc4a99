#pragma once
#include <windows.h>
#include <control.h>
#include <strmif.h>

#include "dshow/crit_sec.h"
#include "dshow/unknown.h"

// IMediaSeeking and IMediaPosition of a filter, answered by the filter upstream of one of
// its input pins. The IDispatch part of IMediaPosition answers E_NOTIMPL.
class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaSeeking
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

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override;

  // IMediaPosition, in seconds
  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* can) override;
  STDMETHODIMP CanSeekBackward(LONG* can) override;

 protected:
  // The upstream pin's interfaces, with a reference; VFW_E_NOT_CONNECTED or E_NOTIMPL.
  HRESULT GetPeerSeeking(IMediaSeeking** seeking);
  HRESULT GetPeer(IMediaPosition** position);
  // The current position upstream; a renderer answers from what it rendered.
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end);

  IPin* m_pPin;  // our input pin, not referenced: it owns us
};

// The pass-through of a renderer: it also knows the media time of the sample it rendered
// last, which is the current position while streaming. The streaming thread only records
// times (from the sample and the segment it belongs to); upstream is asked only when someone
// asks for a position, never per sample.
class CRendererPosPassThru : public CPosPassThru {
 public:
  CRendererPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin);

  // The sample's media times when it has them; otherwise its stream times placed in the
  // segment (segment start plus stream time at the segment's rate).
  HRESULT RegisterMediaTime(IMediaSample* sample, REFERENCE_TIME segmentStart, double rate);
  HRESULT RegisterMediaTime(LONGLONG start, LONGLONG stop);
  HRESULT ResetMediaTime();
  // At the end of the stream the position is the stop position (asked for when wanted).
  HRESULT EOS();

 protected:
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;

 private:
  CCritSec m_PositionLock;
  LONGLONG m_StartMedia = 0;
  LONGLONG m_EndMedia = 0;
  BOOL m_bReset = TRUE;
  BOOL m_bAtEnd = FALSE;
};

// Creates the pass-through for an input pin as the inner object of outer; returns its
// non-delegating IUnknown with one reference.
STDAPI CreatePosPassThru(LPUNKNOWN outer, BOOL renderer, IPin* pin, IUnknown** passThru);
