/*
 * Forwards what arrives at the input pin to the output pin: samples, end of stream and flushes go
 * straight through on the caller's thread, without copying or queuing. An unconnected output is no
 * error; the data is then counted and dropped. Connecting the input also registers with the
 * upstream side, and breaking that connection undoes it. Both pins reach each other and the shared
 * state object, which holds the log and the byte count, through the filter. The topology methods
 * describe a fixed layout of one input and one output without creating anything.
 */
#include "tests/doubles/receiver_double.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/transport_stream_type.h"
#include "tests/doubles/tuner_double.h"

// --- pins

CReceiverInputPin::CReceiverInputPin(CReceiverDouble* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Receiver In"), filter, lock, phr, L"Transport In"), m_pReceiver(filter) {}

HRESULT CReceiverInputPin::CheckMediaType(const CMediaType* pmt) { return CheckTransportStreamType(pmt); }

HRESULT CReceiverInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  // Registers only once the base class has accepted the connection. The outcome of the
  // registration does not change the result, so the pins stay connected either way.
  if (SUCCEEDED(hr)) RegisterUpstream(m_Registration, receivePin, m_pReceiver->GetOwner(), *m_pReceiver->State());
  return hr;
}

HRESULT CReceiverInputPin::BreakConnect() {
  // Unregistering comes first, while the base class still has the connection in place.
  UnregisterLogged(m_Registration, *m_pReceiver->State());
  return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CReceiverInputPin::Receive(IMediaSample* sample) {
  // The base class checks for stopped and flushing states. Its S_FALSE is a success code but still
  // means the sample was refused, so the test is for S_OK, and a refused sample is neither counted
  // nor forwarded.
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  m_pReceiver->State()->AddDelivered(sample->GetActualDataLength());
  CReceiverOutputPin* out = m_pReceiver->Output();
  // The downstream result goes back to the sender, which lets it stop pushing when the receiver
  // refuses or fails.
  return out->IsConnected() ? out->Deliver(sample) : S_OK;
}

STDMETHODIMP CReceiverInputPin::EndOfStream() {
  CReceiverOutputPin* out = m_pReceiver->Output();
  return out->IsConnected() ? out->DeliverEndOfStream() : S_OK;
}

STDMETHODIMP CReceiverInputPin::BeginFlush() {
  // The input starts refusing samples before the flush moves on, so nothing new is forwarded
  // behind it. The returned result is that of the downstream flush.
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

HRESULT CReceiverOutputPin::CheckMediaType(const CMediaType* pmt) { return CheckTransportStreamType(pmt); }

HRESULT CReceiverOutputPin::GetMediaType(int position, CMediaType* pmt) {
  return GetTransportStreamType(position, pmt);
}

HRESULT CReceiverOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return DecideTransportBuffers(allocator, request);
}

// --- filter

CUnknown* WINAPI CReceiverDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The constructor reports through a local hr, so phr may be null.
  HRESULT hr = S_OK;
  auto* receiver = new (std::nothrow) CReceiverDouble(outer, &hr);
  if (!receiver || FAILED(hr)) {
    delete receiver;
    // A failure from the constructor is passed on as it is. If the allocation itself returned
    // null, hr is still S_OK and E_OUTOFMEMORY is reported instead.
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
  // The two extra interfaces are answered here because the base filter does not know them; other
  // requests go on to it.
  if (IsEqualIID(riid, IID_IBDA_Topology)) return GetInterface(static_cast<IBDA_Topology*>(this), ppv);
  if (IsEqualIID(riid, IID_ITunerDouble)) return GetInterface(static_cast<ITunerDouble*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CReceiverDouble::GetPin(int n) {
  if (n == 0) return &m_Input;
  return n == 1 ? &m_Output : nullptr;
}

// An empty list is a success with a count of zero, so callers that walk the nodes simply find
// none. The descriptor and template connection queries answer the same way.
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

// With no nodes, no node type passed in can be a valid one.
STDMETHODIMP CReceiverDouble::GetNodeInterfaces(ULONG, ULONG*, ULONG, GUID[]) { return E_INVALIDARG; }

STDMETHODIMP CReceiverDouble::GetPinTypes(ULONG* count, ULONG max, ULONG types[]) {
  if (!count) return E_POINTER;
  // Writes no more than max entries, yet the count below is 2 in either case. With max 1 the
  // caller gets types[0] = 0 and learns that there are two; with a null array it learns only the
  // count.
  for (ULONG i = 0; types && i < 2 && i < max; ++i) types[i] = i;
  *count = 2;
  return S_OK;
}

STDMETHODIMP CReceiverDouble::GetTemplateConnections(ULONG* count, ULONG, BDA_TEMPLATE_CONNECTION[]) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

// Creates nothing: the id handed out is the pin type itself, which is what CreateTopology expects
// back. The call is logged before its arguments are checked, so refused calls show up in the log
// as well.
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
  // The single path runs from input 0 to output 1; the reverse order is refused.
  return inputPinId == 0 && outputPinId == 1 ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CReceiverDouble::GetControlNode(ULONG, ULONG, ULONG, IUnknown** node) {
  // The out pointer is cleared even though the call fails, so the caller does not release a stale
  // value.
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
  // There is no tuning here, so the stream always reports as locked. Each out pointer may be null
  // if the caller does not want that value.
  if (locked) *locked = TRUE;
  if (bytesDelivered) *bytesDelivered = m_State->Delivered();
  return S_OK;
}
