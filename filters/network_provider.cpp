#include "filters/network_provider.h"

#include <vfwmsgs.h>

#include "dshow/finish_create.h"
#include "dshow/property_pages.h"
#include "filters/find_bda_node_type.h"

CUnknown* WINAPI CNetworkProvider::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CNetworkProvider(outer, &hr), hr, phr);
}

CNetworkProvider::CNetworkProvider(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("CNetworkProvider"), outer, &m_Lock, CLSID_TolvaneWorksNetworkProvider, phr) {
  m_pPin = new (std::nothrow) CNetworkProviderPin(this, &m_Lock, phr);
  if (!m_pPin && phr) *phr = E_OUTOFMEMORY;
}

CNetworkProvider::~CNetworkProvider() {
  delete m_pPin;
  ReleaseTuner();
  ReleaseDemultiplexer();
}

STDMETHODIMP CNetworkProvider::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_INetworkProvider)) return GetInterface(static_cast<INetworkProvider*>(this), ppv);
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (IsEqualIID(riid, IID_IBDA_NetworkProvider)) return GetInterface(static_cast<IBDA_NetworkProvider*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CNetworkProvider::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }

STDMETHODIMP CNetworkProvider::Stop() {
  CAutoLock lock(&m_Lock);
  HRESULT hr = CBaseFilter::Stop();
  // Forgotten, not unmapped: the maps stay until the next clearing.
  WriteCurrentChannel(-1, -1, -1);
  m_VideoPid = m_AudioPid = m_PcrPid = -1;
  return hr;
}

STDMETHODIMP CNetworkProvider::Pause() {
  CAutoLock lock(&m_Lock);
  if (m_State != State_Stopped) return CBaseFilter::Pause();
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  // Leaving the stopped state tunes the channel selected meanwhile.
  return TuneChannel(m_KeptChannel[0], m_KeptChannel[1], m_KeptChannel[2]);
}

STDMETHODIMP CNetworkProvider::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_Lock);
  return CBaseFilter::Run(start);
}

STDMETHODIMP CNetworkProvider::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return m_State == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CNetworkProvider::GetPages(CAUUID* pages) {
  return FillPropertyPages(pages, {CLSID_NetworkProviderPropertyPage});
}

STDMETHODIMP CNetworkProvider::GetParameters(LONG* first, LONG* second, LONG* third) {
  if (!first || !second || !third) return E_POINTER;
  CAutoLock lock(&m_Lock);
  *first = m_Parameters[0];
  *second = m_Parameters[1];
  *third = m_Parameters[2];
  return S_OK;
}

STDMETHODIMP CNetworkProvider::SetParameters(LONG first, LONG second, LONG third) {
  CAutoLock lock(&m_Lock);
  m_Parameters[0] = first;
  m_Parameters[1] = second;
  m_Parameters[2] = third;
  // A pin type with a format block would be renegotiated; the antenna type has none.
  CMediaType type;
  if (m_pPin->GetMediaType(0, &type) == S_OK && type.FormatLength() != 0) ReconnectPin(m_pPin, &type);
  return S_OK;
}

STDMETHODIMP CNetworkProvider::SelectChannel(LONG physicalChannel, LONG channelMap, LONG modulation) {
  CAutoLock lock(&m_Lock);
  if (m_State != State_Stopped) return TuneChannel(physicalChannel, channelMap, modulation);
  m_KeptChannel[0] = physicalChannel;
  m_KeptChannel[1] = channelMap;
  m_KeptChannel[2] = modulation;
  return S_OK;
}

void CNetworkProvider::WriteCurrentChannel(LONG physicalChannel, LONG channelMap, LONG modulation) {
  m_ChannelSequence.fetch_add(1);
  m_CurrentPhysical.store(physicalChannel);
  m_CurrentMap.store(channelMap);
  m_CurrentModulation.store(modulation);
  m_ChannelSequence.fetch_add(1);
}

// Runs on the demultiplexer's streaming thread for every section: it never waits for the lock
// a tune holds, and retries instead while the channel is being written.
STDMETHODIMP CNetworkProvider::GetCurrentChannel(LONG* channelMap, LONG* physicalChannel, LONG* modulation) {
  if (!channelMap || !physicalChannel || !modulation) return E_POINTER;
  for (;;) {
    const LONG before = m_ChannelSequence.load();
    if (before & 1) {
      SwitchToThread();
      continue;
    }
    const LONG map = m_CurrentMap.load();
    const LONG physical = m_CurrentPhysical.load();
    const LONG mode = m_CurrentModulation.load();
    if (m_ChannelSequence.load() != before) continue;
    *channelMap = map;
    *physicalChannel = physical;
    *modulation = mode;
    return S_OK;
  }
}

HRESULT CNetworkProvider::GetTunerFilter(IBaseFilter** tuner) {
  *tuner = nullptr;
  IPin* peer = m_pPin->GetConnected();
  if (!peer) return E_FAIL;
  PIN_INFO info{};
  HRESULT hr = peer->QueryPinInfo(&info);
  if (FAILED(hr)) return hr;
  if (!info.pFilter) return E_FAIL;
  *tuner = info.pFilter;
  return S_OK;
}

bool CNetworkProvider::IsAntennaPeer(IUnknown* filter) {
  IBaseFilter* tuner = nullptr;
  if (FAILED(GetTunerFilter(&tuner))) return false;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  bool same = SUCCEEDED(tuner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
              SUCCEEDED(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b))) && a == b;
  if (a) a->Release();
  if (b) b->Release();
  tuner->Release();
  return same;
}

HRESULT GetBdaControlNode(IBaseFilter* tuner, REFGUID nodeFunction, REFIID riid, void** node) {
  *node = nullptr;
  if (!tuner) return E_POINTER;
  IBDA_Topology* topology = nullptr;
  HRESULT hr = tuner->QueryInterface(IID_IBDA_Topology, reinterpret_cast<void**>(&topology));
  if (FAILED(hr)) return hr;
  ULONG nodeType = 0;
  hr = FindBdaNodeType(&nodeType, topology, nodeFunction);
  IUnknown* control = nullptr;
  if (SUCCEEDED(hr)) hr = topology->GetControlNode(0, 1, nodeType, &control);
  topology->Release();
  if (FAILED(hr)) return hr;
  if (!control) return E_FAIL;
  hr = control->QueryInterface(riid, node);
  control->Release();
  return hr;
}

HRESULT CNetworkProvider::GetTunerNode(REFGUID nodeFunction, REFIID riid, void** node) {
  *node = nullptr;
  IBaseFilter* tuner = nullptr;
  HRESULT hr = GetTunerFilter(&tuner);
  if (FAILED(hr)) return hr;
  hr = GetBdaControlNode(tuner, nodeFunction, riid, node);
  tuner->Release();
  return hr;
}
