// Device registration: the tuner on "Antenna Out" and the application's demultiplexer register
// with the provider when they connect, and unregister with the context they were given.
#include "filters/network_provider.h"
#include "filters/network_provider_media_types.h"

STDMETHODIMP CNetworkProvider::RegisterDeviceFilter(IUnknown* filterControl, ULONG* context) {
  if (!filterControl || !context) return E_POINTER;
  CAutoLock lock(&m_Lock);
  IBaseFilter* filter = nullptr;
  if (FAILED(filterControl->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)))) return S_OK;

  IMpeg2Demultiplexer* demultiplexer = nullptr;
  IBDA_Topology* topology = nullptr;
  if (SUCCEEDED(filterControl->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demultiplexer)))) {
    RegisterDemultiplexer(demultiplexer);
    *context = kContextDemultiplexer;
  } else if (IsAntennaPeer(filter) &&
             SUCCEEDED(filterControl->QueryInterface(IID_IBDA_Topology, reinterpret_cast<void**>(&topology)))) {
    // Only the filter on "Antenna Out" is the tuner: receiver components further down answer
    // IBDA_Topology as well.
    topology->Release();
    if (m_pTuner != filter) {
      ReleaseTuner();
      m_pTuner = filter;
      filter = nullptr;
    }
    CreateTunerTopology(m_pTuner);
    *context = kContextTuner;
  } else {
    *context = kContextOtherDevice;
  }
  if (filter) filter->Release();
  return S_OK;
}

STDMETHODIMP CNetworkProvider::UnRegisterDeviceFilter(ULONG context) {
  CAutoLock lock(&m_Lock);
  if (context == kContextTuner) {
    ReleaseTuner();
  } else if (context == kContextDemultiplexer) {
    ReleaseDemultiplexer();  // its pins stay in the demultiplexer
  }
  return S_OK;
}

// Takes over the reference. A demultiplexer that registers again gets its three pins anew; the
// maps of the earlier pins and the earlier reference are let go.
void CNetworkProvider::RegisterDemultiplexer(IMpeg2Demultiplexer* demultiplexer) {
  ReleaseDemultiplexer();
  m_pDemultiplexer = demultiplexer;
  struct PinPlan {
    DemultiplexerPin pin;
    const wchar_t* name;
    IMPEG2PIDMap** map;
  } plans[] = {{DemultiplexerPin::Sections, L"1", &m_pSectionMap},
               {DemultiplexerPin::Video, L"2", &m_pVideoMap},
               {DemultiplexerPin::Audio, L"3", &m_pAudioMap}};
  for (const PinPlan& plan : plans) {
    wchar_t name[2] = {plan.name[0], 0};
    demultiplexer->DeleteOutputPin(name);  // a missing pin is no error
    CMediaType type;
    if (FAILED(MakeDemultiplexerPinType(plan.pin, &type))) continue;
    IPin* pin = nullptr;
    if (SUCCEEDED(demultiplexer->CreateOutputPin(&type, name, &pin)) && pin) {
      if (FAILED(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(plan.map)))) *plan.map = nullptr;
      pin->Release();
    }
  }
}

void CNetworkProvider::ReleaseDemultiplexer() {
  for (IMPEG2PIDMap** map : {&m_pVideoMap, &m_pAudioMap, &m_pSectionMap}) {
    if (*map) (*map)->Release();
    *map = nullptr;
  }
  if (m_pDemultiplexer) m_pDemultiplexer->Release();
  m_pDemultiplexer = nullptr;
}

void CNetworkProvider::ReleaseTuner() {
  if (m_pTuner) m_pTuner->Release();
  m_pTuner = nullptr;
}

HRESULT CNetworkProvider::CreateTunerTopology(IBaseFilter* tuner) {
  if (!tuner) return E_POINTER;
  IBDA_Topology* topology = nullptr;
  HRESULT hr = tuner->QueryInterface(IID_IBDA_Topology, reinterpret_cast<void**>(&topology));
  if (FAILED(hr)) return hr;
  ULONG types[16] = {};
  ULONG typeCount = 0;
  hr = topology->GetPinTypes(&typeCount, 16, types);
  if (FAILED(hr) || typeCount < 2) {
    topology->Release();
    return E_FAIL;
  }
  ULONG inputPin = types[0];
  ULONG outputPin = types[1];

  int pinCount = 0;
  IEnumPins* pins = nullptr;
  hr = tuner->EnumPins(&pins);
  if (SUCCEEDED(hr)) {
    IPin* pin = nullptr;
    while (pinCount < 2 && pins->Next(1, &pin, nullptr) == S_OK) {
      pin->Release();
      ++pinCount;
    }
    pins->Release();
  }
  // A tuner without its pins yet gets them from its pin types.
  if (SUCCEEDED(hr) && pinCount < 1) hr = topology->CreatePin(types[0], &inputPin);
  if (SUCCEEDED(hr) && pinCount < 2) hr = topology->CreatePin(types[1], &outputPin);
  hr = SUCCEEDED(hr) ? topology->CreateTopology(inputPin, outputPin) : E_FAIL;
  topology->Release();
  return hr;
}
