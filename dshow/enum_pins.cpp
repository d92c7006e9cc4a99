/*
 * Hands out a filter's pins from a private list of referenced pointers, so a pin in the list stays
 * alive while the enumerator holds it. The list, its version number and the position belong
 * together: a clone copies all three, and Reset rebuilds them.
 */
#include "dshow/enum_pins.h"

#include <vfwmsgs.h>

#include "dshow/base_filter.h"
#include "dshow/base_pin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* source) : m_pFilter(filter) {
  m_pFilter->AddRef();
  if (source) {
    CAutoLock lock(m_pFilter->pStateLock());
    m_Version = source->m_Version;
    m_Position = source->m_Position;
    m_Pins = source->m_Pins;
    for (CBasePin* pin : m_Pins) pin->AddRef();
  } else {
    TakeSnapshot();
  }
}

CEnumPins::~CEnumPins() {
  // The pins are let go while the filter is still referenced.
  DropSnapshot();
  m_pFilter->Release();
}

void CEnumPins::TakeSnapshot() {
  // Under the filter lock, so a pin being added or removed cannot slip between count and get.
  CAutoLock lock(m_pFilter->pStateLock());
  m_Version = m_pFilter->GetPinVersion();
  int count = m_pFilter->GetPinCount();
  for (int i = 0; i < count; ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    if (!pin) continue;
    pin->AddRef();
    m_Pins.push_back(pin);
  }
}

void CEnumPins::DropSnapshot() {
  // The member is empty before the first Release runs, and TakeSnapshot, which appends, needs it
  // empty.
  std::vector<CBasePin*> pins;
  pins.swap(m_Pins);
  for (CBasePin* pin : pins) pin->Release();
}

bool CEnumPins::AreWeOutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  HRESULT hr = BeginNext(pins, count, fetched);
  if (hr != S_OK) return hr;
  ULONG got = 0;
  while (got < count && m_Position < m_Pins.size()) {
    CBasePin* pin = m_Pins[m_Position++];
    pin->AddRef();
    pins[got++] = pin;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Cannot wrap, as the position never passes the size. With 5 pins at position 3, Skip(4) finds 2
  // left, moves to 5 and returns S_FALSE.
  size_t left = m_Pins.size() - m_Position;
  if (count > left) {
    m_Position = m_Pins.size();
    return S_FALSE;
  }
  m_Position += count;
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  DropSnapshot();
  TakeSnapshot();
  m_Position = 0;
  return S_OK;
}
