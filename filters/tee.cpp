/*
 * Manages the tee's output pins, their numbering and the upstream allocator it keeps for them.
 * Construction makes one output, and AddOutputPin appends more up to the limit. The tee is its own
 * lock and passes itself as the lock to its base filter and input pin. Pin 0 is the input, so
 * output n is pin n + 1. The count and the vector must be changed together, and a change to the
 * set of pins while the tee is in use raises the pin version.
 */
#include "filters/tee.h"

#include <cwchar>
#include <new>

#include "dshow/finish_create.h"

// {D955461B-864F-4E1B-8EF0-ECE4CEC2A29F}
const CLSID CLSID_TolvaneWorksTee = {0xd955461b, 0x864f, 0x4e1b, {0x8e, 0xf0, 0xec, 0xe4, 0xce, 0xc2, 0xa2, 0x9f}};

CUnknown* WINAPI CTee::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CTee(outer, &hr), hr, phr);
}

CTee::CTee(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(L"Tee", outer, this, CLSID_TolvaneWorksTee, phr), m_Input(this, phr) {
  if (phr && FAILED(*phr)) return;
  CTeeOutputPin* first = CreateNextOutputPin();
  if (!first) {
    if (phr) *phr = E_OUTOFMEMORY;
    return;
  }
  m_OutputPins.push_back(first);
  m_NumOutputPins = 1;
  if (phr) *phr = S_OK;
}

CTee::~CTee() {
  // The pins go first, while the list, the lock and the input pin still exist.
  DeleteAllOutputPins();
  if (m_pAllocator) m_pAllocator->Release();
}

int CTee::GetPinCount() { return m_NumOutputPins + 1; }

CBasePin* CTee::GetPin(int n) {
  if (n < 0) return nullptr;
  if (n == 0) return &m_Input;
  return GetOutputPin(n - 1);
}

CTeeOutputPin* CTee::GetOutputPin(int n) {
  // The count and the vector are changed in separate statements, so n is held to both.
  if (n < 0 || n >= m_NumOutputPins || size_t(n) >= m_OutputPins.size()) return nullptr;
  return m_OutputPins[size_t(n)];
}

int CTee::UnconnectedOutputCount() {
  int count = 0;
  for (CTeeOutputPin* pin : m_OutputPins) {
    if (!pin->IsConnected()) ++count;
  }
  return count;
}

CTeeOutputPin* CTee::CreateNextOutputPin() {
  // Numbers only go up: with Output1 and Output2 made, deleting Output2 still makes the next one
  // Output3.
  ++m_NextOutputPinNumber;
  WCHAR name[20];
  swprintf(name, 20, L"Output%d", m_NextOutputPinNumber);
  HRESULT hr = S_OK;
  CTeeOutputPin* pin = new (std::nothrow) CTeeOutputPin(name, this, &hr, m_NextOutputPinNumber);
  if (pin && FAILED(hr)) {
    delete pin;
    return nullptr;
  }
  return pin;  // with the tee's reference
}

void CTee::AddOutputPin() {
  if (m_NumOutputPins >= kMaxOutputPins) return;
  CTeeOutputPin* pin = CreateNextOutputPin();
  if (!pin) return;
  try {
    m_OutputPins.push_back(pin);
  } catch (const std::bad_alloc&) {
    // A failed push_back leaves the vector as it was, so only the new pin has to go and the count
    // stays right.
    delete pin;
    return;
  }
  ++m_NumOutputPins;
  IncrementPinVersion();
}

// The pin is deleted even when the list does not hold it, as after DeleteAllOutputPins has emptied
// the list; the count and pin version change only for a pin found there.
void CTee::DeleteOutputPin(CTeeOutputPin* pin) {
  if (pin->HoldsSeek()) {
    m_lCanSeek = 0;
    pin->DropSeek();
  }
  for (auto it = m_OutputPins.begin(); it != m_OutputPins.end(); ++it) {
    if (*it == pin) {
      m_OutputPins.erase(it);
      --m_NumOutputPins;
      IncrementPinVersion();
      break;
    }
  }
  delete pin;
}

void CTee::DeleteAllOutputPins() {
  // Releasing a pin edits the list, so the list is taken out first.
  std::vector<CTeeOutputPin*> pins;
  {
    // The lock covers just the swap and is free again before the pins are released.
    CAutoLock lock(this);
    pins.swap(m_OutputPins);
    m_NumOutputPins = 0;
  }
  for (CTeeOutputPin* pin : pins) pin->ReleaseFromTee();
}

void CTee::KeepAllocator(IMemAllocator* allocator) {
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  if (m_pAllocator) m_pAllocator->AddRef();
}

STDMETHODIMP CTee::Stop() {
  CAutoLock lock(this);
  return CBaseFilter::Stop();
}

STDMETHODIMP CTee::Pause() {
  CAutoLock lock(this);
  // Read before the base call changes the state: a pause from running must not send a second end
  // of stream. EndOfStream takes the tee's lock again on this thread, so the lock must be
  // re-entrant.
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  // With nothing upstream every connected output ends its stream at activation; the outputs'
  // queues exist only once all pins are active.
  if (SUCCEEDED(hr) && starting && !m_Input.IsConnected()) m_Input.EndOfStream();
  return hr;
}

STDMETHODIMP CTee::Run(REFERENCE_TIME start) {
  CAutoLock lock(this);
  return CBaseFilter::Run(start);
}
