/*
 * Answers seeking and position calls on a filter by passing them to the pin connected upstream of
 * its input pin. The peer is looked up afresh for each call and released afterwards, so no
 * upstream interface is kept between calls. Position calls prefer the peer's IMediaPosition and
 * otherwise are mostly converted from seconds and sent through the seeking methods here. The
 * virtual GetMediaTime lets the renderer variant put its own position first: the streaming side
 * records times under a lock, and position queries read them.
 */
#include "dshow/pos_pass_thru.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow/ref_time.h"

namespace {
LONGLONG ToUnits(REFTIME seconds) {
  // The cast truncates toward zero, so half a unit is added away from zero to round to nearest:
  // 2.6 units become 3 and -2.6 become -3.
  return static_cast<LONGLONG>(seconds * kUnitsPerSecond + (seconds < 0 ? -0.5 : 0.5));
}
REFTIME ToSeconds(LONGLONG units) { return static_cast<REFTIME>(units) / kUnitsPerSecond; }
}  // namespace

CPosPassThru::CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin)
    : CUnknown(name, outer, phr), m_pPin(pin) {
  // The object is still constructed; the error reaches the creator only through phr, and
  // CreatePosPassThru then deletes the object.
  if (!pin && phr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  // IMediaPosition derives from IDispatch, so one base pointer serves both. The casts matter
  // because each interface base has its own vtable.
  if (riid == IID_IMediaPosition || riid == IID_IDispatch) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
  *seeking = nullptr;
  IPin* peer = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
  // The interface obtained from the peer holds its own reference, so the pin can be released here
  // whether or not the query succeeded.
  peer->Release();
  // Every query failure becomes E_NOTIMPL, which callers can tell apart from VFW_E_NOT_CONNECTED.
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

HRESULT CPosPassThru::GetPeer(IMediaPosition** position) {
  *position = nullptr;
  IPin* peer = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  HRESULT hr = peer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(position));
  peer->Release();
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Each IMediaSeeking call goes to the upstream pin unchanged. One whole statement, so that
// every method stays a line of its own.
#define FORWARD_SEEKING(call)                  \
  do {                                         \
    IMediaSeeking* peer = nullptr;             \
    HRESULT forwardHr = GetPeerSeeking(&peer); \
    if (FAILED(forwardHr)) return forwardHr;   \
    forwardHr = peer->call;                    \
    peer->Release();                           \
    return forwardHr;                          \
  } while (false)

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* caps) { FORWARD_SEEKING(GetCapabilities(caps)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* caps) { FORWARD_SEEKING(CheckCapabilities(caps)); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) { FORWARD_SEEKING(IsFormatSupported(format)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) { FORWARD_SEEKING(QueryPreferredFormat(format)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) { FORWARD_SEEKING(GetTimeFormat(format)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) { FORWARD_SEEKING(IsUsingTimeFormat(format)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) { FORWARD_SEEKING(SetTimeFormat(format)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) { FORWARD_SEEKING(GetDuration(duration)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) { FORWARD_SEEKING(GetStopPosition(stop)); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat) {
  FORWARD_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  FORWARD_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  FORWARD_SEEKING(GetAvailable(earliest, latest));
}
STDMETHODIMP CPosPassThru::SetRate(double rate) { FORWARD_SEEKING(SetRate(rate)); }
STDMETHODIMP CPosPassThru::GetRate(double* rate) { FORWARD_SEEKING(GetRate(rate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) { FORWARD_SEEKING(GetPreroll(preroll)); }
#undef FORWARD_SEEKING

// Failing here means no position is known locally, so the position methods go upstream unless a
// derived class overrides this.
HRESULT CPosPassThru::GetMediaTime(LONGLONG*, LONGLONG*) { return E_FAIL; }

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) {
  if (!current) return E_POINTER;
  // Our own knowledge first (a renderer's), in media time only.
  if (IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) == S_OK) {
    LONGLONG start = 0, end = 0;
    if (SUCCEEDED(GetMediaTime(&start, &end))) {
      *current = start;
      return S_OK;
    }
  }
  // Reached when another time format is in use, when the format query fails, or when no local time
  // is known. With no connection the format query has already failed, so the caller gets
  // VFW_E_NOT_CONNECTED even if a time was recorded.
  IMediaSeeking* peer = nullptr;
  HRESULT hr = GetPeerSeeking(&peer);
  if (FAILED(hr)) return hr;
  hr = peer->GetCurrentPosition(current);
  peer->Release();
  return hr;
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
  IMediaSeeking* peer = nullptr;
  HRESULT hr = GetPeerSeeking(&peer);
  if (FAILED(hr)) return hr;
  hr = peer->GetPositions(current, stop);
  peer->Release();
  // The peer fills in both values first, then the local position replaces only the current one;
  // the stop position stays the peer's.
  if (SUCCEEDED(hr) && current) {
    LONGLONG start = 0, end = 0;
    if (SUCCEEDED(GetMediaTime(&start, &end))) *current = start;
  }
  return hr;
}

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// IMediaPosition: the peer's own when it has one, otherwise through its IMediaSeeking
// in media time.
#define FORWARD_POSITION(call)        \
  IMediaPosition* position = nullptr; \
  HRESULT hr = GetPeer(&position);    \
  if (SUCCEEDED(hr)) {                \
    hr = position->call;              \
    position->Release();              \
    return hr;                        \
  }

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) {
  if (!length) return E_POINTER;
  // The macro declares hr and returns from this method if the peer has IMediaPosition, even when
  // that call fails. The code below runs only when the interface could not be obtained.
  FORWARD_POSITION(get_Duration(length))
  LONGLONG d = 0;
  hr = GetDuration(&d);
  if (SUCCEEDED(hr)) *length = ToSeconds(d);
  return hr;
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) {
  FORWARD_POSITION(put_CurrentPosition(time))
  LONGLONG t = ToUnits(time);
  // Only the current position moves; the null stop pointer is paired with the no-positioning flag
  // so that the stop position is left alone.
  return SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) {
  if (!time) return E_POINTER;
  LONGLONG start = 0, end = 0;
  // The local time is tried before any peer, so a renderer that has recorded a sample can answer
  // without asking upstream.
  if (SUCCEEDED(GetMediaTime(&start, &end))) {
    *time = ToSeconds(start);
    return S_OK;
  }
  FORWARD_POSITION(get_CurrentPosition(time))
  LONGLONG t = 0;
  hr = GetCurrentPosition(&t);
  if (SUCCEEDED(hr)) *time = ToSeconds(t);
  return hr;
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) {
  if (!time) return E_POINTER;
  FORWARD_POSITION(get_StopTime(time))
  LONGLONG t = 0;
  hr = GetStopPosition(&t);
  if (SUCCEEDED(hr)) *time = ToSeconds(t);
  return hr;
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) {
  FORWARD_POSITION(put_StopTime(time))
  LONGLONG t = ToUnits(time);
  return SetPositions(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) {
  if (!time) return E_POINTER;
  FORWARD_POSITION(get_PrerollTime(time))
  LONGLONG t = 0;
  hr = GetPreroll(&t);
  if (SUCCEEDED(hr)) *time = ToSeconds(t);
  return hr;
}

STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME time) {
  // IMediaSeeking can read the preroll but has no call to set it, so there is no fallback here.
  FORWARD_POSITION(put_PrerollTime(time))
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::put_Rate(double rate) {
  FORWARD_POSITION(put_Rate(rate))
  return SetRate(rate);
}

STDMETHODIMP CPosPassThru::get_Rate(double* rate) {
  if (!rate) return E_POINTER;
  FORWARD_POSITION(get_Rate(rate))
  return GetRate(rate);
}

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* can) {
  if (!can) return E_POINTER;
  FORWARD_POSITION(CanSeekForward(can))
  DWORD caps = AM_SEEKING_CanSeekForwards;
  // CheckCapabilities returns S_OK only when all requested capabilities are present. S_FALSE and
  // errors, including a missing connection, therefore read as "cannot seek", and the method itself
  // still succeeds.
  hr = CheckCapabilities(&caps);
  *can = hr == S_OK ? -1 : 0;  // OATRUE, OAFALSE;
  return S_OK;
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* can) {
  if (!can) return E_POINTER;
  FORWARD_POSITION(CanSeekBackward(can))
  DWORD caps = AM_SEEKING_CanSeekBackwards;
  hr = CheckCapabilities(&caps);
  *can = hr == S_OK ? -1 : 0;  // OATRUE, OAFALSE;
  return S_OK;
}
#undef FORWARD_POSITION

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin)
    : CPosPassThru(name, outer, phr, pin) {}

// Works out the times without the lock and leaves the storing to the other overload.
HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* sample, REFERENCE_TIME segmentStart, double rate) {
  if (!sample) return E_POINTER;
  LONGLONG start = 0, stop = 0;
  if (FAILED(sample->GetMediaTime(&start, &stop))) {
    REFERENCE_TIME s = 0, e = 0;
    // A sample with no times at all changes nothing, so the previously recorded position stays in
    // force.
    if (FAILED(sample->GetTime(&s, &e))) return S_FALSE;
    // With a segment start of 50000000, a rate of 2.0 and a stream time of 10000000, the recorded
    // start is 70000000.
    start = segmentStart + static_cast<LONGLONG>(s * rate);
    stop = segmentStart + static_cast<LONGLONG>(e * rate);
  }
  return RegisterMediaTime(start, stop);
}

HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG start, LONGLONG stop) {
  CAutoLock lock(&m_PositionLock);
  m_StartMedia = start;
  m_EndMedia = stop;
  m_bReset = FALSE;
  // A new sample also ends the end-of-stream state, so the position follows samples again.
  m_bAtEnd = FALSE;
  return S_OK;
}

// Makes GetMediaTime fail until another sample is registered or EOS is called, which sends
// position queries upstream instead of reporting a stale time.
HRESULT CRendererPosPassThru::ResetMediaTime() {
  CAutoLock lock(&m_PositionLock);
  m_StartMedia = m_EndMedia = 0;
  m_bReset = TRUE;
  m_bAtEnd = FALSE;
  return S_OK;
}

HRESULT CRendererPosPassThru::EOS() {
  CAutoLock lock(&m_PositionLock);
  // Takes priority over m_bReset in GetMediaTime, so a stream that ends without any sample still
  // reports its stop position.
  m_bAtEnd = TRUE;
  return S_OK;
}

HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  {
    // The inner block ends the lock before the upstream call below. Holding it there could stall
    // the streaming thread in RegisterMediaTime for as long as upstream takes to answer.
    CAutoLock lock(&m_PositionLock);
    if (!m_bAtEnd) {
      if (m_bReset) return E_FAIL;
      *start = m_StartMedia;
      *end = m_EndMedia;
      return S_OK;
    }
  }
  // At the end: where the stream stops, asked now, on the caller's thread, without our lock.
  LONGLONG stop = 0;
  HRESULT hr = GetStopPosition(&stop);
  if (FAILED(hr)) return E_FAIL;
  *start = *end = stop;
  return S_OK;
}

STDAPI CreatePosPassThru(LPUNKNOWN outer, BOOL renderer, IPin* pin, IUnknown** passThru) {
  if (!passThru) return E_POINTER;
  *passThru = nullptr;
  HRESULT hr = S_OK;
  CPosPassThru* object = renderer ? new (std::nothrow) CRendererPosPassThru(L"Renderer seeking", outer, &hr, pin)
                                  : new (std::nothrow) CPosPassThru(L"Seeking pass-through", outer, &hr, pin);
  if (!object) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // No reference has been handed out yet, so the object is deleted directly rather than
    // released.
    delete object;
    return hr;
  }
  *passThru = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(object));
  // This is the caller's reference. It must be taken on the non-delegating count, because a plain
  // AddRef would go to the outer object when there is one.
  object->NonDelegatingAddRef();
  return S_OK;
}
