/*
 * Negotiates and holds the connection between two pins. Connect picks candidate types through
 * AgreeMediaType and TryMediaTypes, and AttemptConnection tries each one, calling the peer's
 * ReceiveConnection. Both sides go through the same steps: CheckConnect, CheckMediaType, recording
 * the peer, SetMediaType, CompleteConnect, with BreakConnect on failure. m_Connected is non-null
 * just while a peer is recorded, and holds one reference on it. The connection calls run under
 * m_pLock.
 */
#include "dshow/base_pin.h"

#include <cstring>
#include <cwchar>
#include <vfwmsgs.h>

#include "dshow/base_filter.h"
#include "dshow/enum_media_types.h"

CBasePin::CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
                   PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_dir(dir), m_pLock(lock), m_pFilter(filter) {
  if (pinName) {
    // Counts the terminator, so the copy includes it: a name of 3 characters takes 4.
    size_t len = std::wcslen(pinName) + 1;
    m_pName = new (std::nothrow) WCHAR[len];
    if (m_pName) {
      std::wmemcpy(m_pName, pinName, len);
    } else if (phr) {
      *phr = E_OUTOFMEMORY;
    }
  }
}

CBasePin::~CBasePin() {
  if (m_Connected) m_Connected->Release();
  delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The filter owns its pins, so a reference on a pin is a reference on the filter.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

BOOL CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
  if (!receivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  // A running filter refuses new connections unless the pin has declared that it can cope with
  // them.
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  CMediaType wanted;
  if (pmt) {
    HRESULT hr = wanted.Set(*pmt);
    if (FAILED(hr)) return hr;
  }
  // Null tells AgreeMediaType that the caller gave no type, which differs from a given but partial
  // one.
  HRESULT hr = AgreeMediaType(receivePin, pmt ? &wanted : nullptr);
  if (FAILED(hr)) {
    // AttemptConnection cleaned up already; make sure nothing is left.
    if (m_Connected) DisconnectInternal();
    return hr;
  }
  return S_OK;
}

// A null or partial type is no candidate itself; a partial one only narrows the types that the two
// pins list.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* pmt) {
  // A fully specified type is tried as it is.
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(receivePin, pmt);

  HRESULT firstError = VFW_E_NO_ACCEPTABLE_TYPES;
  // One pass for each side. With m_bTryMyTypesFirst false, pass 0 makes ours false (the receiver's
  // list) and pass 1 makes it true.
  for (int pass = 0; pass < 2; ++pass) {
    // The receiver's types first, then ours, unless this pin prefers its own.
    bool ours = (pass == 0) == m_bTryMyTypesFirst;
    IEnumMediaTypes* types = nullptr;
    HRESULT hr = ours ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
    // A pin that cannot list its types is skipped without recording its error, since the other
    // side's list may still do.
    if (FAILED(hr) || !types) continue;
    hr = TryMediaTypes(receivePin, pmt, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
    // Keep the most telling error: something beyond "no type fitted".
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES && firstError == VFW_E_NO_ACCEPTABLE_TYPES) firstError = hr;
  }
  return firstError;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* pmt, IEnumMediaTypes* types) {
  HRESULT hr = types->Reset();
  if (FAILED(hr)) return hr;
  HRESULT error = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    hr = types->Next(1, &candidate, &fetched);
    // The end of the list and a failing enumerator both stop the loop; the result is then the
    // error kept so far, not this one.
    if (hr != S_OK || fetched != 1 || !candidate) break;
    CMediaType type(*candidate);
    // Freed before the filter below, so that a skipped candidate does not leak; type has its own
    // copy.
    DeleteMediaType(candidate);
    if (pmt && !type.MatchesPartial(pmt)) continue;
    hr = AttemptConnection(receivePin, &type);
    if (SUCCEEDED(hr)) return hr;
    // A refused type is expected and says little, so the first other error is kept. Results of
    // VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ALLOCATOR and E_OUTOFMEMORY return VFW_E_NO_ALLOCATOR.
    if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL && error == VFW_E_NO_ACCEPTABLE_TYPES) error = hr;
  }
  return error;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    // A derived CheckConnect may have acquired something before it failed, such as the peer's
    // IMemInputPin, so it is undone here too.
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  if (hr == S_OK) {
    // Recorded before the peer and CompleteConnect see the connection.
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
      // The peer finishes its whole side within this call, so our CompleteConnect can already
      // negotiate with a connected pin.
      hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return hr;
        // Only here has the peer accepted the connection, so only here must it be told to drop it.
        receivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
    // Any answer other than S_OK refuses the type.
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  // On this path the peer is cleared before BreakConnect, whereas DisconnectInternal clears it
  // afterwards. An override of BreakConnect must therefore not count on m_Connected being set.
  if (m_Connected) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType type;
  hr = type.Set(*pmt);
  if (SUCCEEDED(hr)) {
    hr = CheckMediaType(&type);
    // S_FALSE would look like success to the connecting pin, although nothing was connected, so it
    // becomes an error.
    if (hr != S_OK && SUCCEEDED(hr)) hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (hr == S_OK) {
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(connector);
      if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
  }
  BreakConnect();
  return hr;
}

// Undoes this side only. The peer keeps its own connection until its Disconnect is called as well.
STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  // BreakConnect comes first because it may fail, and then the pin must stay connected with its
  // reference intact.
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    // Zeroed so that a caller that frees the type even after a failure finds no stale pointers.
    std::memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  // The caller gets a copy and must free its format block.
  return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  // The caller must release this reference on the filter.
  if (m_pFilter) m_pFilter->AddRef();
  info->achName[0] = L'\0';
  if (m_pName) {
    // wcsncpy writes no terminator when it cuts a name, so one place is left for it: with
    // MAX_PIN_NAME at 128, at most 127 characters survive.
    wcsncpy(info->achName, m_pName, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
  }
  info->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  LPCWSTR name = m_pName ? m_pName : L"";
  // Two characters need (2 + 1) * 2 = 6 bytes. The memory comes from the COM task allocator, so
  // the caller frees it with CoTaskMemFree.
  size_t bytes = (std::wcslen(name) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name, bytes);
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType type;
  // The answer is only yes or no, so a failed copy and errors from the check also become S_FALSE.
  if (FAILED(type.Set(*pmt))) return S_FALSE;
  return CheckMediaType(&type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  *ppEnum = e;
  if (!e) return E_OUTOFMEMORY;
  // This reference belongs to the caller.
  e->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// Only stores the values; passing the segment downstream is left to derived classes.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
  CAutoLock lock(m_pLock);
  // Held without a reference, so the sink must outlive its use here or be cleared by passing null.
  m_pQSink = sink;
  return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

// Rejects pairs of the same direction, such as two inputs. Overrides should call this first, as
// CBaseOutputPin does.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION peer;
  HRESULT hr = pin->QueryDirection(&peer);
  if (FAILED(hr)) return hr;
  if (peer == m_dir) return VFW_E_INVALID_DIRECTION;
  return S_OK;
}

// Overrides must cope with being called when CompleteConnect never ran or failed half way, because
// failed attempts end here too.
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() {
  m_bRunTimeError = false;
  return S_OK;
}
HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }
