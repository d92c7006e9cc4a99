/*
 * Implements the common part of a DirectShow filter: its state changes, clock, graph membership,
 * pin lookup and registration. Run goes through Pause when the filter is stopped, Pause activates
 * the pins, and Stop deactivates them. The state, start time, clock and graph pointers are changed
 * under the lock handed to the constructor, which the filter does not own. Lock holders call one
 * another here, so the lock must be recursive.
 */
#include "dshow/base_filter.h"

#include <control.h>
#include <cwchar>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow/base_pin.h"
#include "dshow/enum_pins.h"

CBaseFilter::CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(name, outer, phr), m_clsid(clsid), m_pLock(lock) {}

// The clock is the one interface released here; the graph and its event sink are kept without
// references.
CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = m_clsid;
  return S_OK;
}

// Answers at once and ignores the timeout, since the state changes here do not report an
// intermediate state.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // Referenced before the old clock is released, which keeps setting the same clock twice
  // harmless.
  if (clock) clock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

// Without a clock this still succeeds and hands back null; otherwise the caller must release the
// clock.
STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

// A failure reported here comes from a pin; the filter counts as stopped all the same.
STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) return S_OK;
  return DeactivatePins(GetPinCount());
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Coming from running, the pins are already active and just the state changes. If activation
  // fails, the filter stays stopped.
  if (m_State == State_Stopped) {
    HRESULT hr = ActivatePins();
    if (FAILED(hr)) return hr;
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::ActivatePins() {
  int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (!pin) continue;
    HRESULT hr = pin->Active();
    if (FAILED(hr)) {
      // Undone, the failed pin included (it may have got half way): nothing streams while the
      // filter says it is stopped.
      DeactivatePins(i + 1);
      return hr;
    }
  }
  return S_OK;
}

// Handles the first count pins. If pin 2 fails to activate, ActivatePins passes 3, so pins 0, 1
// and 2 are undone.
HRESULT CBaseFilter::DeactivatePins(int count) {
  // Stopped first: from here on input pins refuse new samples. Then the outputs, each of which
  // wakes a delivery waiting for a buffer and waits for the ones in flight before it lets go of
  // what they use; then the inputs, which wake upstream and wait for a Receive in progress.
  {
    CAutoLock lock(m_pLock);
    m_State = State_Stopped;
  }
  HRESULT result = S_OK;
  for (PIN_DIRECTION dir : {PINDIR_OUTPUT, PINDIR_INPUT}) {
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || pin->Direction() != dir) continue;
      HRESULT hr = pin->Inactive();
      // The first failure is remembered, but the remaining pins are still deactivated.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  return result;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  // Stored before the pins start, so StreamTime already measures from the new start. A Run while
  // running updates this value and leaves the pins alone.
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    HRESULT hr = Pause();  // the derived filter's Pause, so it sees the same path
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin) continue;
      HRESULT hr = pin->Run(tStart);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

// Stream time is the clock's time less the start given to Run, in units of 100 ns: a clock at
// 50,000,000 with a start of 30,000,000 gives 20,000,000, or two seconds.
HRESULT CBaseFilter::StreamTime(CRefTime& rtStream) {
  if (!m_pClock) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  rtStream = now - m_tStart;
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new (std::nothrow) CEnumPins(this, nullptr);
  *ppEnum = e;
  if (!e) return E_OUTOFMEMORY;
  // This reference belongs to the caller.
  e->AddRef();
  return S_OK;
}

// The id is the pin's name, compared exactly and with case. The first match is returned with a
// reference for the caller.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!id) return E_POINTER;
  CAutoLock lock(m_pLock);
  int count = GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin && pin->Name() && std::wcscmp(pin->Name(), id) == 0) {
      *ppPin = pin;
      pin->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  info->achName[0] = L'\0';
  if (m_pName) {
    wcsncpy(info->achName, m_pName, MAX_FILTER_NAME - 1);
    // wcsncpy adds no terminator when the name fills the space, so a longer name is cut and ended
    // here.
    info->achName[MAX_FILTER_NAME - 1] = L'\0';
  }
  info->pGraph = m_pGraph;
  // The caller must release the graph pointer it receives.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

// Called with a null graph when the filter leaves. The graph is stored without a reference,
// because graph and filter would otherwise keep each other alive.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    // Keep the sink without a reference: it is the graph, which outlives our membership.
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      m_pSink = sink;
      sink->Release();
    }
  }
  delete[] m_pName;
  m_pName = nullptr;
  if (name) {
    size_t len = std::wcslen(name) + 1;
    m_pName = new (std::nothrow) WCHAR[len];
    if (!m_pName) return E_OUTOFMEMORY;
    std::wmemcpy(m_pName, name, len);
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  // For EC_COMPLETE the second parameter names the filter that finished, so the caller's value is
  // replaced.
  if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(code, param1, param2);
}

// Prefers ReconnectEx because it can carry a proposed media type; a null type leaves the choice to
// the pins.
HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* pmt) {
  if (!m_pGraph) return E_NOINTERFACE;
  IFilterGraph2* graph2 = nullptr;
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)))) {
    HRESULT hr = graph2->ReconnectEx(pin, pmt);
    graph2->Release();
    return hr;
  }
  // A graph without IFilterGraph2 can only reconnect with the type the pins agree on.
  if (pmt) return E_NOINTERFACE;
  return m_pGraph->Reconnect(pin);
}

namespace {

// Registers or removes a filter's setup record through the filter mapper.
HRESULT RegisterThroughMapper(LPAMOVIESETUP_FILTER setup, BOOL registering) {
  // A filter without setup data has nothing to register, which counts as success with S_FALSE.
  if (!setup) return S_FALSE;
  IFilterMapper2* mapper = nullptr;
  // Needs COM to be initialised on the calling thread.
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  hr = RegisterFilterSetup(mapper, setup, registering);
  mapper->Release();
  return hr;
}

}  // namespace

STDMETHODIMP CBaseFilter::Register() { return RegisterThroughMapper(GetSetupData(), TRUE); }

STDMETHODIMP CBaseFilter::Unregister() { return RegisterThroughMapper(GetSetupData(), FALSE); }
