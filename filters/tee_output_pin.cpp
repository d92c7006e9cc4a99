/*
 * Implements one output branch of the tee, which negotiates with the tee's input side so that
 * upstream and the connected outputs agree on one media type and one allocator. A type is put to
 * the upstream pin and the other connected branches before it is accepted, and completing a
 * connection may reconnect upstream and add a fresh output. The tee's lock guards the steps that
 * look at its pins. Lifetime is counted per pin, with outside references mirrored on the tee, so a
 * pin can be removed while the tee lives on.
 */
#include "filters/tee_output_pin.h"

#include <control.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow/mem_allocator.h"
#include "dshow/pos_pass_thru.h"
#include "filters/tee.h"

CTeeOutputPin::CTeeOutputPin(LPCWSTR name, CTee* tee, HRESULT* phr, int number)
    : CQueuedOutputPin(L"Tee Output", tee, tee, phr, name), m_pTee(tee), m_Number(number) {}

CTeeOutputPin::~CTeeOutputPin() {
  if (m_pPosition) m_pPosition->Release();
}

// The members are cleared before the Release, so a call that comes back into this pin during it
// finds no pass-through. The tee's m_lCanSeek is left as it stands.
void CTeeOutputPin::DropSeek() {
  m_bHoldsSeek = false;
  if (m_pPosition) {
    IUnknown* position = m_pPosition;
    m_pPosition = nullptr;
    position->Release();
  }
}

// Only the first output pin that asks ever gets seeking; it passes requests upstream.
STDMETHODIMP CTeeOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid != IID_IMediaPosition && riid != IID_IMediaSeeking)
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  *ppv = nullptr;
  if (m_pPosition) return m_bHoldsSeek ? m_pPosition->QueryInterface(riid, ppv) : E_NOINTERFACE;

  CAutoLock lock(m_pTee);
  // The exchange takes the tee's single seeking token: the pin that reads 1 has it, and a later
  // one reads 0 and is refused. Both failure paths below put the 1 back so that a later query can
  // try again.
  if (InterlockedExchange(&m_pTee->m_lCanSeek, 0) == 0) return E_NOINTERFACE;
  IUnknown* position = nullptr;
  HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, m_pTee->InputPin(), &position);
  if (!position) {
    m_pTee->m_lCanSeek = 1;
    return FAILED(hr) ? hr : E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    m_pTee->m_lCanSeek = 1;
    position->Release();
    return hr;
  }
  m_pPosition = position;
  m_bHoldsSeek = true;
  return m_pPosition->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CTeeOutputPin::NonDelegatingAddRef() {
  LONG count = InterlockedIncrement(&m_cOurRef);
  m_pTee->AddRef();
  return ULONG(count);
}

// Gives back both references taken by NonDelegatingAddRef. The tee pointer is copied first because
// the pin may be gone after Decrement, and the tee is released last, once Decrement has let go of
// the tee's lock, since that release may be the tee's last.
STDMETHODIMP_(ULONG) CTeeOutputPin::NonDelegatingRelease() {
  CTee* tee = m_pTee;
  ULONG count = Decrement();  // may delete this pin
  tee->Release();
  return count;
}

ULONG CTeeOutputPin::ReleaseFromTee() { return Decrement(); }

// A count of 1 means that only the tee's own reference is left. With two unconnected outputs, a
// drop from 2 to 1 deletes the pin and returns 0; with one, the pin stays as the free output and 1
// is returned. After DeleteOutputPin no member may be touched.
ULONG CTeeOutputPin::Decrement() {
  LONG count = InterlockedDecrement(&m_cOurRef);
  if (count > 1) return ULONG(count);
  CAutoLock lock(m_pTee);
  if (count <= 0 || m_pTee->UnconnectedOutputCount() > 1) {
    m_cOurRef = 0;
    m_pTee->DeleteOutputPin(this);
    return 0;
  }
  return ULONG(count);
}

HRESULT CTeeOutputPin::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pTee);
  // The lock lets the same thread in again, so a query that comes back round to this pin would
  // recurse without end; the flag answers it with S_OK and leaves the verdict to the outer call.
  if (m_bInsideCheck) return S_OK;
  CTeeInputPin* input = m_pTee->InputPin();
  if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
  m_bInsideCheck = true;
  HRESULT hr = S_OK;
  // QueryAccept refuses with S_FALSE, which is a success code, hence the comparison with S_OK and
  // not FAILED.
  if (input->GetConnected()->QueryAccept(pmt) != S_OK) hr = VFW_E_TYPE_NOT_ACCEPTED;
  for (int i = 0; hr == S_OK && i < m_pTee->NumOutputPins(); ++i) {
    CTeeOutputPin* pin = m_pTee->GetOutputPin(i);
    if (!pin || pin == this || !pin->IsConnected()) continue;
    if (pin->GetConnected()->QueryAccept(pmt) != S_OK) hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_bInsideCheck = false;
  return hr;
}

STDMETHODIMP CTeeOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  CAutoLock lock(m_pTee);
  CTeeInputPin* input = m_pTee->InputPin();
  if (!input->IsConnected()) return VFW_E_NOT_CONNECTED;
  return input->GetConnected()->EnumMediaTypes(ppEnum);
}

HRESULT CTeeOutputPin::SetMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pTee);
  if (!m_pTee->InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CTeeOutputPin::CompleteConnect(IPin* receivePin) {
  CAutoLock lock(m_pTee);
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  CTeeInputPin* input = m_pTee->InputPin();
  // The input must carry the type just agreed here, so upstream is asked to reconnect with it when
  // the two differ.
  if (m_mt != input->CurrentMediaType()) {
    hr = m_pTee->ReconnectPin(input->GetConnected(), &m_mt);
    if (FAILED(hr)) return hr;
  }
  // Once the last free output is connected the count is 0, and a new one is added for the next
  // downstream filter.
  if (m_pTee->UnconnectedOutputCount() != 1) m_pTee->AddOutputPin();
  return S_OK;
}

HRESULT CTeeOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) {
  if (!pin || !ppAllocator) return E_POINTER;
  IMemAllocator* shared = m_pTee->UpstreamAllocator();
  // TRUE marks the buffers read-only: the same samples go to several branches, so none may change
  // them in place.
  HRESULT hr = pin->NotifyAllocator(shared, TRUE);
  if (FAILED(hr)) return hr;
  *ppAllocator = shared;
  if (shared) shared->AddRef();
  return S_OK;
}

// Nothing is requested here, because the allocator is the upstream one and its sizes are not this
// pin's to set.
HRESULT CTeeOutputPin::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) { return S_OK; }

HRESULT CTeeOutputPin::InitAllocator(IMemAllocator** ppAllocator) { return CMemAllocator::Create(ppAllocator); }

// Quality messages go upstream from the first output only.
STDMETHODIMP CTeeOutputPin::Notify(IBaseFilter*, Quality q) {
  if (m_pTee->GetOutputPin(0) != this) return S_OK;
  CTeeInputPin* input = m_pTee->InputPin();
  // A sink set on the input takes precedence over the upstream pin. Either way the tee is named as
  // the sender.
  if (IQualityControl* sink = input->QualitySink()) return sink->Notify(m_pTee, q);
  if (!input->IsConnected()) return VFW_E_NOT_FOUND;
  IQualityControl* upstream = nullptr;
  if (FAILED(input->GetConnected()->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&upstream))))
    return VFW_E_NOT_FOUND;
  HRESULT hr = upstream->Notify(m_pTee, q);
  upstream->Release();
  return hr;
}
