#include "tests/doubles/receiver_double.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/tuner_double.h"

namespace {

// The pin connected to the first connected input pin of a filter (one reference), or null.
IPin* FirstInputPeer(IBaseFilter* filter) {
  IPin* peer = nullptr;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  while (!peer && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction{};
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT && FAILED(pin->ConnectedTo(&peer)))
      peer = nullptr;
    pin->Release();
  }
  pins->Release();
  return peer;
}

}  // namespace

IBDA_NetworkProvider* FindUpstreamNetworkProvider(IPin* peer) {
  if (!peer) return nullptr;
  peer->AddRef();
  IBDA_NetworkProvider* provider = nullptr;
  for (int depth = 0; peer && !provider && depth < 8; ++depth) {
    PIN_INFO info{};
    HRESULT hr = peer->QueryPinInfo(&info);
    peer->Release();
    peer = nullptr;
    if (FAILED(hr) || !info.pFilter) break;
    if (FAILED(info.pFilter->QueryInterface(IID_IBDA_NetworkProvider, reinterpret_cast<void**>(&provider)))) {
      provider = nullptr;
      peer = FirstInputPeer(info.pFilter);
    }
    info.pFilter->Release();
  }
  if (peer) peer->Release();
  return provider;
}

// --- pins

CReceiverInputPin::CReceiverInputPin(CReceiverDouble* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Receiver In"), filter, lock, phr, L"Transport In"), m_pReceiver(filter) {}

CReceiverInputPin::~CReceiverInputPin() {
  if (m_pProvider) m_pProvider->Release();
}

HRESULT CReceiverInputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CReceiverInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  IBDA_NetworkProvider* provider = FindUpstreamNetworkProvider(receivePin);
  if (provider) {
    if (m_pProvider) m_pProvider->Release();
    m_pProvider = provider;
    m_Context = 0;
    HRESULT registered = provider->RegisterDeviceFilter(m_pReceiver->GetOwner(), &m_Context);
    m_pReceiver->State()->Log("NetworkProvider.RegisterDeviceFilter 0x%08lX context %lu", registered, m_Context);
  }
  return S_OK;
}

HRESULT CReceiverInputPin::BreakConnect() {
  if (m_pProvider) {
    HRESULT hr = m_pProvider->UnRegisterDeviceFilter(m_Context);
    m_pReceiver->State()->Log("NetworkProvider.UnRegisterDeviceFilter 0x%08lX context %lu", hr, m_Context);
    m_pProvider->Release();
    m_pProvider = nullptr;
    m_Context = 0;
  }
  return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CReceiverInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  m_pReceiver->State()->AddDelivered(sample->GetActualDataLength());
  CReceiverOutputPin* out = m_pReceiver->Output();
  return out->IsConnected() ? out->Deliver(sample) : S_OK;
}

STDMETHODIMP CReceiverInputPin::EndOfStream() {
  CReceiverOutputPin* out = m_pReceiver->Output();
  return out->IsConnected() ? out->DeliverEndOfStream() : S_OK;
}

STDMETHODIMP CReceiverInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  CReceiverOutputPin* out = m_pReceiver->Output();
  return out->IsConnected() ? out->DeliverBeginFlush() : S_OK;
}

STDMETHODIMP CReceiverInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  CReceiverOutputPin* out = m_pReceiver->Output();
  return out->IsConnected() ? out->DeliverEndFlush() : S_OK;
}

CReceiverOutputPin::CReceiverOutputPin(CReceiverDouble* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin(TEXT("Receiver Out"), filter, lock, phr, L"Transport Out"), m_pReceiver(filter) {}

HRESULT CReceiverOutputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CReceiverOutputPin::GetMediaType(int position, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 1) return VFW_S_NO_MORE_ITEMS;
  pmt->ResetFormatBuffer();
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Stream);
  pmt->SetSubtype(position == 0 ? &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT : &MEDIASUBTYPE_MPEG2_TRANSPORT);
  pmt->SetFormatType(&FORMAT_None);
  pmt->SetVariableSize();
  return S_OK;
}

HRESULT CReceiverOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  if (request->cBuffers < 8) request->cBuffers = 8;
  if (request->cbBuffer < CTunerTransportPin::kSampleSize) request->cbBuffer = CTunerTransportPin::kSampleSize;
  if (request->cbAlign < 1) request->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

// --- filter

CUnknown* WINAPI CReceiverDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  auto* receiver = new (std::nothrow) CReceiverDouble(outer, &hr);
  if (!receiver || FAILED(hr)) {
    delete receiver;
    if (phr) *phr = FAILED(hr) ? hr : E_OUTOFMEMORY;
    return nullptr;
  }
  if (phr) *phr = S_OK;
  return receiver;
}

CReceiverDouble::CReceiverDouble(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("Quillon Test Receiver"), outer, &m_Lock, CLSID_QuillonReceiverDouble, phr),
      m_State(std::make_shared<CTunerDoubleState>(TunerDoubleConfig{})),
      m_Input(this, &m_Lock, phr),
      m_Output(this, &m_Lock, phr) {}

STDMETHODIMP CReceiverDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IBDA_Topology)) return GetInterface(static_cast<IBDA_Topology*>(this), ppv);
  if (IsEqualIID(riid, IID_ITunerDouble)) return GetInterface(static_cast<ITunerDouble*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CReceiverDouble::GetPin(int n) {
  if (n == 0) return &m_Input;
  return n == 1 ? &m_Output : nullptr;
}

STDMETHODIMP CReceiverDouble::GetNodeTypes(ULONG* count, ULONG, ULONG[]) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CReceiverDouble::GetNodeDescriptors(ULONG* count, ULONG, BDANODE_DESCRIPTOR[]) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CReceiverDouble::GetNodeInterfaces(ULONG, ULONG*, ULONG, GUID[]) { return E_INVALIDARG; }

STDMETHODIMP CReceiverDouble::GetPinTypes(ULONG* count, ULONG max, ULONG types[]) {
  if (!count) return E_POINTER;
  for (ULONG i = 0; types && i < 2 && i < max; ++i) types[i] = i;
  *count = 2;
  return S_OK;
}

STDMETHODIMP CReceiverDouble::GetTemplateConnections(ULONG* count, ULONG, BDA_TEMPLATE_CONNECTION[]) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CReceiverDouble::CreatePin(ULONG pinType, ULONG* pinId) {
  m_State->Log("Topology.CreatePin %lu", pinType);
  if (!pinId) return E_POINTER;
  if (pinType > 1) return E_INVALIDARG;
  *pinId = pinType;
  return S_OK;
}

STDMETHODIMP CReceiverDouble::DeletePin(ULONG) { return E_NOTIMPL; }
STDMETHODIMP CReceiverDouble::SetMediaType(ULONG, AM_MEDIA_TYPE*) { return E_NOTIMPL; }
STDMETHODIMP CReceiverDouble::SetMedium(ULONG, REGPINMEDIUM*) { return E_NOTIMPL; }

STDMETHODIMP CReceiverDouble::CreateTopology(ULONG inputPinId, ULONG outputPinId) {
  m_State->Log("Topology.CreateTopology %lu %lu", inputPinId, outputPinId);
  return inputPinId == 0 && outputPinId == 1 ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CReceiverDouble::GetControlNode(ULONG, ULONG, ULONG, IUnknown** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return E_INVALIDARG;
}

STDMETHODIMP CReceiverDouble::GetLog(LPWSTR* text) { return CopyToTaskMemory(m_State->LogText(), text); }

STDMETHODIMP CReceiverDouble::ClearLog() {
  m_State->ClearLog();
  return S_OK;
}

STDMETHODIMP CReceiverDouble::GetStreamState(BOOL* locked, LONGLONG* bytesDelivered) {
  if (locked) *locked = TRUE;
  if (bytesDelivered) *bytesDelivered = m_State->Delivered();
  return S_OK;
}
