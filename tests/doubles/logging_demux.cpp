/*
 * Plays a demultiplexer for a network provider without splitting any stream: bytes that reach the
 * input pin are counted and not passed to the output pins. Connecting the input registers the
 * filter with the graph's provider, which can then create output pins and map PIDs on them;
 * breaking the connection or destroying the filter unregisters it. The log, the live pin count and
 * the byte count sit in one block shared by the filter and its output pins, so a pin that has left
 * the list can still write to it.
 */
#include "tests/doubles/logging_demux.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "tests/doubles/tuner_double_nodes.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

void LoggingDemuxShared::Add(const std::string& line) {
  // The log has a lock of its own: pins write to it without taking the filter's lock, and nothing
  // else is locked while it is held.
  CAutoLock guard(&lock);
  log.push_back(line);
}

// --- output pins

CLoggingDemuxPin::CLoggingDemuxPin(CLoggingDemux* filter, CCritSec* lock, const std::wstring& name,
                                   const AM_MEDIA_TYPE& type, LoggingDemuxSharedPtr shared, HRESULT* phr)
    : CBaseOutputPin(TEXT("logging demux pin"), filter, lock, phr, name.c_str()),
      m_Name(name),
      m_LogName(Narrow(name)),
      m_Type(type),
      m_Shared(std::move(shared)) {
  ++m_Shared->livePins;
}

CLoggingDemuxPin::~CLoggingDemuxPin() { --m_Shared->livePins; }

STDMETHODIMP CLoggingDemuxPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMPEG2PIDMap)) return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Counts on the pin itself. The count starts at zero, so whoever creates a pin must add a
// reference before handing it out.
STDMETHODIMP_(ULONG) CLoggingDemuxPin::NonDelegatingAddRef() { return ULONG(InterlockedIncrement(&m_Refs)); }

STDMETHODIMP_(ULONG) CLoggingDemuxPin::NonDelegatingRelease() {
  LONG n = InterlockedDecrement(&m_Refs);
  if (n == 0) delete this;
  return ULONG(n);
}

HRESULT CLoggingDemuxPin::CheckMediaType(const CMediaType* pmt) {
  return pmt && IsEqualGUID(pmt->majortype, m_Type.majortype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLoggingDemuxPin::GetMediaType(int position, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_Type;
  return S_OK;
}

HRESULT CLoggingDemuxPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  // Raises a smaller request to these minimums and leaves a larger one alone: 0 buffers of 188
  // bytes become 1 of 4096.
  if (request->cBuffers < 1) request->cBuffers = 1;
  if (request->cbBuffer < 4096) request->cbBuffer = 4096;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

STDMETHODIMP CLoggingDemuxPin::MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) {
  m_Shared->Add(m_LogName + ".MapPID " + PidList(count, pids) + " " + std::to_string(int(content)));
  return m_Map.Map(count, pids, content);
}

STDMETHODIMP CLoggingDemuxPin::UnmapPID(ULONG count, ULONG* pids) {
  m_Shared->Add(m_LogName + ".UnmapPID " + PidList(count, pids));
  return m_Map.Unmap(count, pids);
}

STDMETHODIMP CLoggingDemuxPin::EnumPIDMap(IEnumPIDMap** entries) {
  m_Shared->Add(m_LogName + ".EnumPIDMap");
  return m_Map.Enumerate(entries);
}

// --- input pin

CLoggingDemuxInput::CLoggingDemuxInput(CLoggingDemux* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("logging demux input"), filter, lock, phr, L"MPEG-2 Stream"), m_pDemux(filter) {}

HRESULT CLoggingDemuxInput::CheckMediaType(const CMediaType* pmt) {
  return pmt && IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLoggingDemuxInput::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  // Registers once the base class has accepted the connection; a graph without a provider does not
  // make the connection fail.
  if (SUCCEEDED(hr)) m_pDemux->RegisterWithProvider();
  return hr;
}

HRESULT CLoggingDemuxInput::BreakConnect() {
  m_pDemux->UnregisterFromProvider();
  return CBaseInputPin::BreakConnect();
}

STDMETHODIMP CLoggingDemuxInput::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Adds the bytes of samples the base class took with S_OK; S_FALSE, the answer while flushing,
  // adds nothing.
  if (hr == S_OK) m_pDemux->Shared()->received += sample->GetActualDataLength();
  return hr;
}

// --- filter

CLoggingDemux* CLoggingDemux::Create() {
  auto* demux = new CLoggingDemux();
  demux->NonDelegatingAddRef();
  return demux;
}

CLoggingDemux::CLoggingDemux()
    : CBaseFilter(TEXT("logging demux"), nullptr, &m_Lock, GUID_NULL),
      m_Shared(std::make_shared<LoggingDemuxShared>()),
      m_Input(this, &m_Lock, nullptr) {}

CLoggingDemux::~CLoggingDemux() {
  UnregisterFromProvider();
  // Gives up the filter's reference to each listed pin; one that a client still holds lives on.
  for (CLoggingDemuxPin* pin : m_Outputs) pin->NonDelegatingRelease();
}

STDMETHODIMP CLoggingDemux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMpeg2Demultiplexer)) return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CLoggingDemux::GetPinCount() {
  CAutoLock lock(&m_Lock);
  return 1 + int(m_Outputs.size());
}

CBasePin* CLoggingDemux::GetPin(int n) {
  CAutoLock lock(&m_Lock);
  // The input is pin 0 and the outputs follow: with two outputs the count is 3 and n = 2 gives
  // m_Outputs[1].
  if (n == 0) return &m_Input;
  return n > 0 && size_t(n) <= m_Outputs.size() ? m_Outputs[size_t(n - 1)] : nullptr;
}

CLoggingDemuxPin* CLoggingDemux::Pin(const wchar_t* name) {
  // CreateOutputPin and SetOutputPinMediaType call this with m_Lock already held, so the lock must
  // allow re-entry by its own thread.
  CAutoLock lock(&m_Lock);
  for (CLoggingDemuxPin* pin : m_Outputs)
    if (pin->PinName() == name) return pin;
  return nullptr;
}

STDMETHODIMP CLoggingDemux::CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) {
  if (!type || !name || !pin) return E_POINTER;
  CAutoLock lock(&m_Lock);
  // Logged before the duplicate check, so a refused name shows up too.
  m_Shared->Add("CreateOutputPin " + Narrow(name));
  *pin = nullptr;
  if (Pin(name)) return VFW_E_DUPLICATE_NAME;
  HRESULT hr = S_OK;
  auto* created = new CLoggingDemuxPin(this, &m_Lock, name, *type, m_Shared, &hr);
  created->NonDelegatingAddRef();  // the demultiplexer's own
  m_Outputs.push_back(created);
  IncrementPinVersion();
  // A second reference, the caller's: a new pin leaves here with two, and DeleteOutputPin gives
  // back the first.
  created->NonDelegatingAddRef();
  *pin = created;
  return S_OK;
}

STDMETHODIMP CLoggingDemux::SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* type) {
  if (!name || !type) return E_POINTER;
  CAutoLock lock(&m_Lock);
  m_Shared->Add("SetOutputPinMediaType " + Narrow(name));
  CLoggingDemuxPin* pin = Pin(name);
  if (!pin) return E_INVALIDARG;
  // Changes what the pin offers and checks from now on; a connection already made is left as it
  // is.
  pin->SetType(*type);
  return S_OK;
}

STDMETHODIMP CLoggingDemux::DeleteOutputPin(LPWSTR name) {
  if (!name) return E_POINTER;
  CAutoLock lock(&m_Lock);
  m_Shared->Add("DeleteOutputPin " + Narrow(name));
  for (size_t i = 0; i < m_Outputs.size(); ++i) {
    CLoggingDemuxPin* pin = m_Outputs[i];
    if (pin->PinName() != name) continue;
    if (IPin* peer = pin->GetConnected()) {
      // Both ends are disconnected here, the peer first, while the pin still holds its reference
      // to it.
      peer->Disconnect();
      pin->Disconnect();
    }
    // Off the list before the release, which may destroy the pin.
    m_Outputs.erase(m_Outputs.begin() + long(i));
    IncrementPinVersion();
    pin->NonDelegatingRelease();
    return S_OK;
  }
  return E_INVALIDARG;
}

// The first filter of the graph that answers IBDA_NetworkProvider.
void CLoggingDemux::RegisterWithProvider() {
  if (m_Registration.Registered() || !m_pGraph) return;
  IEnumFilters* filters = nullptr;
  if (FAILED(m_pGraph->EnumFilters(&filters))) return;
  IBaseFilter* filter = nullptr;
  bool found = false;
  while (!found && filters->Next(1, &filter, nullptr) == S_OK) {
    IBDA_NetworkProvider* provider = nullptr;
    if (SUCCEEDED(filter->QueryInterface(IID_IBDA_NetworkProvider, reinterpret_cast<void**>(&provider)))) {
      found = true;
      m_Registration.Register(provider, GetOwner());
      m_Shared->Add("Registered " + std::to_string(m_Registration.Context()));
      provider->Release();
    }
    // Next hands over a reference, so each filter is released, the matching one included.
    filter->Release();
  }
  filters->Release();
}

void CLoggingDemux::UnregisterFromProvider() {
  if (!m_Registration.Registered()) return;
  m_Shared->Add("Unregistered " + std::to_string(m_Registration.Context()));
  m_Registration.Unregister();
}

std::vector<std::string> CLoggingDemux::Log() {
  // Returns a copy made under the lock, so the caller can read it while pins go on logging.
  CAutoLock lock(&m_Shared->lock);
  return m_Shared->log;
}

void CLoggingDemux::ClearLog() {
  CAutoLock lock(&m_Shared->lock);
  m_Shared->log.clear();
}
