/*
 * Moves samples from one input pin through a derived class to one output pin. Receive counts a
 * sample and hands it to Process, which calls Send for whatever output it makes; Send fills a
 * downstream buffer and delivers it. The filter lock covers state changes and the receive lock
 * covers streaming. Where both are held, the filter lock is taken first. The output pin offers
 * types only while the input is connected, as they may depend on the input type.
 */
#include "tests/doubles/transform_double.h"

#include <vfwmsgs.h>

#include <cstring>

CTransformDoubleInput::CTransformDoubleInput(CTransformDouble* filter, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("transform double input"), filter, &filter->m_FilterLock, phr, name), m_pOwner(filter) {}

HRESULT CTransformDoubleInput::CheckMediaType(const CMediaType* pmt) { return m_pOwner->CheckInputType(pmt); }

HRESULT CTransformDoubleInput::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  // The derived class learns the type only after the base has accepted the connection, so
  // OnInputConnected never sees one that the base refused.
  if (SUCCEEDED(hr)) m_pOwner->OnInputConnected(m_mt);
  return hr;
}

STDMETHODIMP CTransformDoubleInput::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_pOwner->m_ReceiveLock);
  // Any result but S_OK ends the call, S_FALSE included, so a refused sample is neither counted
  // nor processed.
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  InterlockedIncrement(&m_pOwner->m_Received);
  return m_pOwner->Process(sample);
}

STDMETHODIMP CTransformDoubleInput::EndOfStream() {
  // Waiting for the receive lock keeps the end of stream behind the output of a Receive still in
  // progress.
  CAutoLock lock(&m_pOwner->m_ReceiveLock);
  if (CheckStreaming() != S_OK) return S_OK;
  return m_pOwner->Output()->DeliverEndOfStream();
}

STDMETHODIMP CTransformDoubleInput::BeginFlush() {
  // The receive lock is deliberately not taken: a Receive blocked downstream holds it, and this
  // flush is what has to free that call.
  CAutoLock lock(&m_pOwner->m_FilterLock);
  CBaseInputPin::BeginFlush();
  return m_pOwner->Output()->DeliverBeginFlush();
}

STDMETHODIMP CTransformDoubleInput::EndFlush() {
  {
    // OnFlush waits for the Receive in progress to leave. The lock is dropped before the filter
    // lock is taken, because Stop nests them the other way round and the two could deadlock.
    CAutoLock lock(&m_pOwner->m_ReceiveLock);
    m_pOwner->OnFlush();
  }
  CAutoLock lock(&m_pOwner->m_FilterLock);
  CBaseInputPin::EndFlush();
  return m_pOwner->Output()->DeliverEndFlush();
}

STDMETHODIMP CTransformDoubleInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_pOwner->Output()->DeliverNewSegment(start, stop, rate);
}

CTransformDoubleOutput::CTransformDoubleOutput(CTransformDouble* filter, HRESULT* phr, LPCWSTR name)
    : CBaseOutputPin(TEXT("transform double output"), filter, &filter->m_FilterLock, phr, name), m_pOwner(filter) {}

HRESULT CTransformDoubleOutput::CheckConnect(IPin* pin) {
  // Output types follow the input.
  if (!m_pOwner->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformDoubleOutput::CheckMediaType(const CMediaType* pmt) { return m_pOwner->CheckOutputType(pmt); }

HRESULT CTransformDoubleOutput::GetMediaType(int position, CMediaType* pmt) {
  if (!m_pOwner->Input()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pOwner->GetOutputType(position, pmt);
}

// Raises the request to at least 4 buffers of OutputBufferSize bytes; with a size of 4096, a
// request for 1 buffer of 0 bytes becomes 4 of 4096. Larger requests are kept. Fewer buffers than
// wanted are tolerated, smaller ones are not.
HRESULT CTransformDoubleOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want = *request;
  if (want.cBuffers < 4) want.cBuffers = 4;
  if (want.cbBuffer < m_pOwner->OutputBufferSize()) want.cbBuffer = m_pOwner->OutputBufferSize();
  if (want.cbAlign < 1) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < m_pOwner->OutputBufferSize() ? E_FAIL : S_OK;
}

CTransformDouble::CTransformDouble(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr, LPCWSTR inputName,
                                   LPCWSTR outputName)
    : CBaseFilter(name, outer, &m_FilterLock, clsid, phr) {
  m_pInput = new (std::nothrow) CTransformDoubleInput(this, phr, inputName);
  m_pOutput = new (std::nothrow) CTransformDoubleOutput(this, phr, outputName);
  if ((!m_pInput || !m_pOutput) && phr) *phr = E_OUTOFMEMORY;
}

CTransformDouble::~CTransformDouble() {
  delete m_pInput;
  delete m_pOutput;
}

STDMETHODIMP CTransformDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPlatformDoubleStats) return GetInterface(static_cast<IPlatformDoubleStats*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformDouble::GetCounts(LONG* received, LONG* delivered) {
  if (!received || !delivered) return E_POINTER;
  *received = m_Received;
  *delivered = m_Delivered;
  return S_OK;
}

CBasePin* CTransformDouble::GetPin(int n) {
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

STDMETHODIMP CTransformDouble::Stop() {
  CAutoLock lock(&m_FilterLock);
  // Stopping comes before the receive lock is taken, since a Receive waiting for an output buffer
  // holds that lock until the pins are stopped.
  HRESULT hr = CBaseFilter::Stop();
  // Wait for a Receive in progress; the stopped input refuses the next one.
  CAutoLock receive(&m_ReceiveLock);
  OnFlush();
  return hr;
}

// Compares the type with each one GetOutputType offers, so an override must end its list with
// something other than S_OK or this loop never finishes. A null format type matches any offer, and
// format blocks are not compared.
HRESULT CTransformDouble::CheckOutputType(const CMediaType* pmt) {
  for (int i = 0;; ++i) {
    CMediaType offered;
    if (GetOutputType(i, &offered) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    if (*pmt->Type() == *offered.Type() && *pmt->Subtype() == *offered.Subtype() &&
        (*pmt->FormatType() == GUID_NULL || *pmt->FormatType() == *offered.FormatType()))
      return S_OK;
  }
}

HRESULT CTransformDouble::Send(const BYTE* bytes, long length, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                               bool syncPoint, bool discontinuity) {
  // An unconnected output is no error: the sample is dropped uncounted and the input side goes on
  // as usual.
  if (!m_pOutput->IsConnected()) return S_OK;
  IMediaSample* sample = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Data beyond the buffer is cut off: 5000 bytes sent into a 4096-byte buffer deliver 4096.
  if (length > sample->GetSize()) length = sample->GetSize();
  if (bytes)
    std::memcpy(data, bytes, size_t(length));
  else
    std::memset(data, 0, size_t(length));
  sample->SetActualDataLength(length);
  // SetTime wants pointers to non-const values, hence the copies. A null start is passed on as
  // null, so the sample goes out without a time instead of being stamped 0.
  REFERENCE_TIME s = start ? *start : 0, e = stop ? *stop : 0;
  sample->SetTime(start ? &s : nullptr, stop ? &e : nullptr);
  sample->SetSyncPoint(syncPoint);
  sample->SetDiscontinuity(discontinuity);
  hr = m_pOutput->Deliver(sample);
  sample->Release();
  if (hr == S_OK) InterlockedIncrement(&m_Delivered);
  return hr;
}
