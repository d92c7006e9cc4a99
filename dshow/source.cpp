/*
 * Runs the state changes of a filter whose pins do the streaming, and keeps the list of those
 * pins. Pause activates the pins when leaving the stopped state, Run goes through Pause first if
 * needed, and Stop deactivates them. Each change looks at the state under the filter lock, then
 * releases it before touching the pins.
 */
#include "dshow/source.h"

#include <vfwmsgs.h>

#include "dshow/source_stream.h"

CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr)
    : CBaseFilter(name, outer, &m_cStateLock, clsid, phr) {}

CSource::~CSource() {
  // Each pin takes itself out of the array in its destructor.
  m_Pins.DeleteAll();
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
    // The state is still stopped here, as it is set to paused only after activation succeeds.
    if (FAILED(hr)) return hr;
  }
  CAutoLock lock(&m_cStateLock);
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CSource::Run(REFERENCE_TIME tStart) {
  // Pause takes this lock again below; a critical section lets its owning thread do so.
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
  return m_Pins.Count();
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  return m_Pins.At(n);
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  HRESULT hr = m_Pins.Add(pin);
  // A new version tells pin enumerators already handed out that their list is stale.
  if (SUCCEEDED(hr)) IncrementPinVersion();
  return hr;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  if (!m_Pins.Remove(pin)) return S_FALSE;
  IncrementPinVersion();
  return S_OK;
}

int CSource::FindPinNumber(IPin* pin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_Pins.Count(); ++i)
    if (static_cast<IPin*>(m_Pins.At(i)) == pin) return i;
  // Indices count from 0, so -1 cannot be mistaken for a pin.
  return -1;
}
