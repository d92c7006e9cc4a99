#include "dshow/source.h"

#include <vfwmsgs.h>

#include "dshow/source_stream.h"

CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &m_cStateLock, clsid, phr) {}

CSource::~CSource() {
  // Each pin takes itself out of the array in its destructor.
  while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
  delete[] m_paStreams;
}

STDMETHODIMP CSource::Stop() {
  CAutoLock change(&m_StateChange);
  {
    CAutoLock lock(&m_cStateLock);
    if (m_State == State_Stopped) return S_OK;
  }
  return DeactivatePins(GetPinCount());
}

STDMETHODIMP CSource::Pause() {
  CAutoLock change(&m_StateChange);
  bool starting;
  {
    CAutoLock lock(&m_cStateLock);
    starting = m_State == State_Stopped;
  }
  if (starting) {
    HRESULT hr = ActivatePins();
    if (FAILED(hr)) return hr;
  }
  CAutoLock lock(&m_cStateLock);
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CSource::Run(REFERENCE_TIME tStart) {
  CAutoLock change(&m_StateChange);
  bool stopped;
  {
    CAutoLock lock(&m_cStateLock);
    stopped = m_State == State_Stopped;
  }
  if (stopped) {
    HRESULT hr = Pause();  // the derived filter's Pause, so it sees the same path
    if (FAILED(hr)) return hr;
  }
  CAutoLock lock(&m_cStateLock);
  return CBaseFilter::Run(tStart);  // paused by now: only the pins' Run and the state are left
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n < 0 || n >= m_iPins) return nullptr;
  return m_paStreams[n];
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  auto** grown = new (std::nothrow) CSourceStream*[m_iPins + 1];
  if (!grown) return E_OUTOFMEMORY;
  for (int i = 0; i < m_iPins; ++i) grown[i] = m_paStreams[i];
  grown[m_iPins] = pin;
  delete[] m_paStreams;
  m_paStreams = grown;
  ++m_iPins;
  IncrementPinVersion();
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i) {
    if (m_paStreams[i] != pin) continue;
    for (int j = i + 1; j < m_iPins; ++j) m_paStreams[j - 1] = m_paStreams[j];
    if (--m_iPins == 0) {
      delete[] m_paStreams;
      m_paStreams = nullptr;
    }
    IncrementPinVersion();
    return S_OK;
  }
  return S_FALSE;
}

int CSource::FindPinNumber(IPin* pin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i)
    if (static_cast<IPin*>(m_paStreams[i]) == pin) return i;
  return -1;
}
