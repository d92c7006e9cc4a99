// "Antenna Out": the provider's one pin, connected to the tuner's antenna input.
#include <vfwmsgs.h>

#include "dshow/sdk/bda_guids.h"
#include "filters/network_provider.h"

// The provider is kept again under its own type so that Disconnect can reach its private release
// methods. No reference is added.
CNetworkProviderPin::CNetworkProviderPin(CNetworkProvider* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("Antenna Out"), filter, lock, phr, L"Antenna Out"), m_pProvider(filter) {}

HRESULT CNetworkProviderPin::Active() { return CBaseOutputPin::Active(); }

HRESULT CNetworkProviderPin::Inactive() { return CBaseOutputPin::Inactive(); }

// Only the major type is compared, so a peer may propose any subtype or format.
HRESULT CNetworkProviderPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return IsEqualGUID(pmt->majortype, KSDATAFORMAT_TYPE_BDA_ANTENNA) ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

HRESULT CNetworkProviderPin::CheckConnect(IPin* pin) { return CBaseOutputPin::CheckConnect(pin); }

HRESULT CNetworkProviderPin::CompleteConnect(IPin* receivePin) {
  if (!receivePin) return E_POINTER;
  return CBaseOutputPin::CompleteConnect(receivePin);
}

// Positions 0 and 1 offer the same type. The end of the list is a success code, so callers must
// compare with S_OK.
HRESULT CNetworkProviderPin::GetMediaType(int position, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  CAutoLock lock(m_pLock);
  pmt->ResetFormatBuffer();
  pmt->InitMediaType();
  pmt->SetType(&KSDATAFORMAT_TYPE_BDA_ANTENNA);
  pmt->SetSubtype(&MEDIASUBTYPE_None);
  pmt->SetFormatType(&FORMAT_None);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetVariableSize();
  pmt->lSampleSize = 0;
  return S_OK;
}

HRESULT CNetworkProviderPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  if (!allocator) return E_POINTER;
  // Two buffers of one byte, whatever the caller's request says; the sizes actually granted are
  // not examined.
  ALLOCATOR_PROPERTIES request{2, 1, 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(&request, &actual);
}

STDMETHODIMP CNetworkProviderPin::Disconnect() {
  CAutoLock lock(m_pLock);
  // A refused disconnect keeps the connection, and with it the registrations.
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // The release methods take no lock themselves and rely on the one held here. They run before the
  // base class ends the connection, and also when the pin had none.
  m_pProvider->ReleaseTuner();
  m_pProvider->ReleaseDemultiplexer();
  return CBaseOutputPin::Disconnect();
}
