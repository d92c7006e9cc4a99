/*
 * Acts as a digital TV tuner filter that plays a file as its transport stream. Topology and device
 * control calls are logged and passed to a shared state object, which the control nodes and the
 * output pin also use. The output pin's worker thread polls that state: a changed generation
 * number makes it open the new source file, pace it by the configured bitrate and deliver it
 * downstream. The antenna pin is always present, while the output pin can be left out until
 * CreatePin asks for it. Tests read the log and change the configuration through the same filter
 * object.
 */
#include "tests/doubles/tuner_double.h"

#include "dshow/thread_name.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

#include "dshow/sdk/bda_guids.h"
#include "tests/doubles/transport_stream_type.h"

// The caller owns the result and frees it with CoTaskMemFree. The size includes the terminator, so
// an empty text still gets a valid one-character string. When memory runs out, the output is null.
HRESULT CopyToTaskMemory(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

// --- antenna input

CTunerAntennaPin::CTunerAntennaPin(CTunerDouble* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("Antenna In"), filter, lock, phr, L"Antenna In"), m_pTuner(filter) {}

HRESULT CTunerAntennaPin::CheckMediaType(const CMediaType* pmt) {
  // Only the major type counts; subtype and format are left open to the upstream filter.
  return pmt && IsEqualGUID(pmt->majortype, KSDATAFORMAT_TYPE_BDA_ANTENNA) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTunerAntennaPin::GetMediaType(int position, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  pmt->ResetFormatBuffer();
  pmt->InitMediaType();
  pmt->SetType(&KSDATAFORMAT_TYPE_BDA_ANTENNA);
  pmt->SetSubtype(&MEDIASUBTYPE_None);
  pmt->SetFormatType(&FORMAT_None);
  return S_OK;
}

HRESULT CTunerAntennaPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  // Registration waits for the base to complete the connection, and m_Registration keeps what
  // BreakConnect needs to undo it.
  if (SUCCEEDED(hr)) RegisterUpstream(m_Registration, receivePin, m_pTuner->GetOwner(), *m_pTuner->State());
  return hr;
}

HRESULT CTunerAntennaPin::BreakConnect() {
  // Undone before the base breaks the connection, in the reverse order of CompleteConnect.
  UnregisterLogged(m_Registration, *m_pTuner->State());
  return CBaseInputPin::BreakConnect();
}

// --- transport output

CTunerTransportPin::CTunerTransportPin(CTunerDouble* filter, HRESULT* phr)
    : CSourceStream(TEXT("MPEG-2 Transport"), phr, filter, L"MPEG-2 Transport"), m_State(filter->State()) {}

HRESULT CTunerTransportPin::GetMediaType(int position, CMediaType* pmt) {
  return GetTransportStreamType(position, pmt);
}

HRESULT CTunerTransportPin::CheckMediaType(const CMediaType* pmt) { return CheckTransportStreamType(pmt); }

HRESULT CTunerTransportPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return DecideTransportBuffers(allocator, request);
}

// Sleeps for at most ms but wakes early for a thread command, so the streaming loop can idle
// without holding up a stop. True means a command is pending; it has not been taken or answered.
bool CTunerTransportPin::WaitForRequest(DWORD ms) {
  HANDLE request = GetRequestHandle();
  if (WaitForSingleObject(request, ms) != WAIT_OBJECT_0) return false;
  SetEvent(request);  // the command stays for CheckRequest and GetRequest
  return true;
}

// Each round answers commands, looks for a retune, waits until the next sample is due and then
// delivers one. Every wait goes through WaitForRequest and returns to the top, so commands and
// retunes are looked at before more data is sent. Only a stop command leaves the loop.
HRESULT CTunerTransportPin::DoBufferProcessingLoop() {
  NameCurrentThread(L"tuner double");
  HANDLE file = INVALID_HANDLE_VALUE;
  // Stands for no source opened yet, so that the first round takes the retune path and opens the
  // file.
  LONG generation = -1;
  bool discontinuity = true;
  LONGLONG sent = 0;  // since the channel's stream began, for the pacing
  LARGE_INTEGER frequency{}, started{};
  QueryPerformanceFrequency(&frequency);
  auto closeFile = [&file] {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  };

  Command command = CMD_STOP;
  for (;;) {
    if (CheckRequest(&command)) {
      // The thread is already streaming, so run and pause need no work, but the sender waits for a
      // reply and would hang without one.
      if (command == CMD_RUN || command == CMD_PAUSE) {
        Reply(S_OK);
        continue;
      }
      if (command != CMD_STOP) {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
        continue;
      }
      break;  // GetRequest in the thread's loop answers the stop
    }

    // A copy, so that generation, lock and file name stay the same for the whole round even if a
    // retune arrives meanwhile.
    const TunerStreamSource source = m_State->Source();
    if (source.generation != generation) {
      // A retune: the new channel's stream starts from its beginning.
      closeFile();
      generation = source.generation;
      // Without a lock or a file name the file stays closed, and the loop idles below until the
      // generation changes again.
      if (source.locked && !source.file.empty()) {
        file = CreateFileW(source.file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) m_State->Log("Stream.CannotOpen %lu", GetLastError());
      }
      // Pacing starts over with the new file; the old byte count against a new start time would
      // hold the stream back.
      sent = 0;
      discontinuity = true;
      QueryPerformanceCounter(&started);
    }
    if (file == INVALID_HANDLE_VALUE) {
      // A retune does not signal the request handle, so the short time-out is what gets it
      // noticed, within about 10 ms.
      WaitForRequest(10);
      continue;
    }

    // Read anew in each round, so a changed setting applies without a retune. Zero turns pacing
    // off, and samples go out as fast as downstream takes them.
    const uint32_t bitrate = m_State->Config().bitrate;
    if (bitrate != 0) {
      LARGE_INTEGER now{};
      QueryPerformanceCounter(&now);
      // The time by which the bytes sent so far should have taken to play. One full sample of
      // 12032 bytes is 96256 bits, which at 9625600 bits per second makes the next one due after
      // 10 ms.
      const double due = double(sent) * 8.0 / double(bitrate);
      const double elapsed = double(now.QuadPart - started.QuadPart) / double(frequency.QuadPart);
      if (elapsed < due) {
        const double wait = (due - elapsed) * 1000.0;
        // With 5.5 ms left the wait is 6 ms; the added 1 keeps a fraction of a millisecond from
        // becoming a busy loop. Longer waits are cut to 10 ms so that retunes are still seen.
        WaitForRequest(wait > 10.0 ? 10 : DWORD(wait) + 1);
        continue;
      }
    }

    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
      WaitForRequest(1);  // decommitted while a command is on its way
      continue;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The allocator may give larger buffers than asked for, but a sample is never more than 64
    // packets.
    const long size = sample->GetSize() < kTransportSampleSize ? sample->GetSize() : kTransportSampleSize;
    DWORD read = 0;
    if (!ReadFile(file, data, DWORD(size), &read, nullptr)) read = 0;
    // At the end of the file a looping stream rewinds and fills the same sample. The byte count
    // runs on, so the pacing does not jump. An empty file gives nothing on the second read either
    // and ends the stream below.
    if (read == 0 && m_State->Config().loop) {
      SetFilePointer(file, 0, nullptr, FILE_BEGIN);
      if (!ReadFile(file, data, DWORD(size), &read, nullptr)) read = 0;
    }
    if (read == 0) {
      // One pass only: the stream ends until the next tune.
      sample->Release();
      // The generation is left as it is, so the closed file is not opened again in the next round
      // and the end of stream is sent once.
      closeFile();
      m_State->Log("Stream.End");
      DeliverEndOfStream();
      continue;
    }
    sample->SetActualDataLength(long(read));
    // The samples carry no times; the rate is kept by the pacing above alone.
    sample->SetTime(nullptr, nullptr);
    sample->SetDiscontinuity(discontinuity);
    sample->SetSyncPoint(FALSE);
    discontinuity = false;
    HRESULT hr = Deliver(sample);
    sample->Release();
    sent += read;
    m_State->AddDelivered(read);
    if (hr != S_OK) {
      // Downstream takes no more for now (flushing or stopping): wait for the next command.
      closeFile();
      // Forgetting the generation makes the loop reopen the file from its start if streaming goes
      // on after the wait.
      generation = -1;
      if (!WaitForRequest(INFINITE)) continue;
    }
  }
  closeFile();
  return S_FALSE;
}

// --- filter

CUnknown* WINAPI CTunerDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The constructor reports failures through hr, so a tuner that was allocated but only half set
  // up is deleted here and the caller gets null with the error.
  HRESULT hr = S_OK;
  auto* tuner = new (std::nothrow) CTunerDouble(outer, &hr);
  if (!tuner || FAILED(hr)) {
    delete tuner;
    if (phr) *phr = FAILED(hr) ? hr : E_OUTOFMEMORY;
    return nullptr;
  }
  if (phr) *phr = S_OK;
  return tuner;
}

CTunerDouble::CTunerDouble(LPUNKNOWN outer, HRESULT* phr)
    : CSource(TEXT("Quillon Test Tuner"), outer, CLSID_QuillonTunerDouble, phr),
      m_State(std::make_shared<CTunerDoubleState>(LoadTunerDoubleConfig())) {
  // The state already exists at this point, as the output pin fetches it from the filter in its
  // constructor and the nodes are handed it.
  m_pAntenna = new CTunerAntennaPin(this, pStateLock(), phr);
  if (!m_State->Config().pinsOnDemand) m_pTransport = new CTunerTransportPin(this, phr);
  m_pRfTuner = new CRfTunerNode(m_State);
  m_pVsb8 = new CDemodulatorNode("Vsb8", kNode8Vsb, m_State);
  m_pQam = new CDemodulatorNode("Qam", kNodeQam, m_State);
  m_pCofdm = new CDemodulatorNode("Cofdm", kNodeCofdm, m_State);
  m_pPidFilter = new CPidFilterNode(m_State);
  // Nodes start with no references, so the tuner takes one on each and gives it back in its
  // destructor. A client that still holds a node then keeps it alive beyond the tuner.
  for (CUnknown* node : std::initializer_list<CUnknown*>{m_pRfTuner, m_pVsb8, m_pQam, m_pCofdm, m_pPidFilter})
    node->NonDelegatingAddRef();
}

// The output pin is not deleted here because CSource owns it: it joined that class's pin list when
// it was built.
CTunerDouble::~CTunerDouble() {
  delete m_pAntenna;
  for (CUnknown* node : std::initializer_list<CUnknown*>{m_pRfTuner, m_pVsb8, m_pQam, m_pCofdm, m_pPidFilter})
    node->NonDelegatingRelease();
}

STDMETHODIMP CTunerDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IBDA_Topology)) return GetInterface(static_cast<IBDA_Topology*>(this), ppv);
  if (IsEqualIID(riid, IID_IBDA_DeviceControl)) return GetInterface(static_cast<IBDA_DeviceControl*>(this), ppv);
  if (IsEqualIID(riid, IID_ITunerDouble)) return GetInterface(static_cast<ITunerDouble*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// The antenna is pin 0 and CSource's pins follow, so GetPin(1) asks CSource for its pin 0. While
// the output pin is still to be created, the count is 1.
int CTunerDouble::GetPinCount() { return 1 + CSource::GetPinCount(); }

CBasePin* CTunerDouble::GetPin(int n) { return n == 0 ? m_pAntenna : CSource::GetPin(n - 1); }

// Gives a borrowed pointer, so a caller that passes it on must add a reference. Null means either
// an unknown type or a node the configuration leaves out.
IUnknown* CTunerDouble::Node(ULONG nodeType) {
  struct Entry {
    ULONG type;
    unsigned node;
    CUnknown* object;
  } entries[] = {{kTypeRfTuner, kNodeRfTuner, m_pRfTuner},
                 {kTypeVsb8, kNode8Vsb, m_pVsb8},
                 {kTypeQam, kNodeQam, m_pQam},
                 {kTypeCofdm, kNodeCofdm, m_pCofdm},
                 {kTypePidFilter, kNodePidFilter, m_pPidFilter}};
  // The non-delegating interface has the same method layout as IUnknown, so the cast gives callers
  // the node's own identity and reference count.
  for (const Entry& entry : entries)
    if (entry.type == nodeType && m_State->HasNode(entry.node))
      return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(entry.object));
  return nullptr;
}

namespace {

struct NodeKind {
  ULONG type;
  unsigned node;
  const GUID* function;
  const char* name;
};
// The order here is the order in which nodes are reported. A new kind also needs an entry in Node,
// or it would be listed but could not be fetched.
const NodeKind kNodeKinds[] = {{CTunerDouble::kTypeRfTuner, kNodeRfTuner, &KSNODE_BDA_RF_TUNER, "RF tuner"},
                               {CTunerDouble::kTypeVsb8, kNode8Vsb, &KSNODE_BDA_8VSB_DEMODULATOR, "8-VSB"},
                               {CTunerDouble::kTypeQam, kNodeQam, &KSNODE_BDA_QAM_DEMODULATOR, "QAM"},
                               {CTunerDouble::kTypeCofdm, kNodeCofdm, &KSNODE_BDA_COFDM_DEMODULATOR, "COFDM"},
                               {CTunerDouble::kTypePidFilter, kNodePidFilter, &KSNODE_BDA_PID_FILTER, "PID filter"}};

}  // namespace

STDMETHODIMP CTunerDouble::GetNodeTypes(ULONG* count, ULONG max, ULONG types[]) {
  // Logged before the argument checks, so a refused call shows up in the log too.
  m_State->Log("Topology.GetNodeTypes");
  if (!count) return E_POINTER;
  ULONG n = 0;
  for (const NodeKind& kind : kNodeKinds) {
    if (!m_State->HasNode(kind.node)) continue;
    // The count goes on past max, so a caller can ask with a null array first and then allocate.
    // With 3 nodes and room for 2, two types are written and the count is 3.
    if (types && n < max) types[n] = kind.type;
    ++n;
  }
  *count = n;
  return S_OK;
}

STDMETHODIMP CTunerDouble::GetNodeDescriptors(ULONG* count, ULONG max, BDANODE_DESCRIPTOR descriptors[]) {
  m_State->Log("Topology.GetNodeDescriptors");
  if (!count) return E_POINTER;
  ULONG n = 0;
  for (const NodeKind& kind : kNodeKinds) {
    if (!m_State->HasNode(kind.node)) continue;
    if (descriptors && n < max) {
      descriptors[n] = {};
      descriptors[n].ulBdaNodeType = kind.type;
      descriptors[n].guidFunction = *kind.function;
      // The function GUID serves as the name too, so a node has no name of its own to look up.
      descriptors[n].guidName = *kind.function;
    }
    ++n;
  }
  *count = n;
  return S_OK;
}

STDMETHODIMP CTunerDouble::GetNodeInterfaces(ULONG nodeType, ULONG* count, ULONG max, GUID interfaces[]) {
  m_State->Log("Topology.GetNodeInterfaces %lu", nodeType);
  if (!count) return E_POINTER;
  // Absent nodes are refused here, which leaves only the demodulator types for the default case
  // below.
  if (!Node(nodeType)) return E_INVALIDARG;
  std::vector<GUID> list;
  switch (nodeType) {
    case kTypeRfTuner:
      list = {IID_IBDA_FrequencyFilter, IID_IBDA_SignalStatistics};
      // Optional interfaces are listed only when the configuration has them, so tests can present
      // tuners with different abilities.
      if (m_State->HasNode(kNodeLnbInfo)) list.push_back(IID_IBDA_LNBInfo);
      break;
    case kTypePidFilter:
      list = {IID_IMPEG2PIDMap};
      if (m_State->HasNode(kNodePidFilterMode)) list.push_back(IID_IPidFilterMode);
      break;
    default:
      list = {IID_IBDA_DigitalDemodulator, IID_IBDA_AutoDemodulate, IID_IBDA_SignalStatistics};
      break;
  }
  for (ULONG i = 0; interfaces && i < list.size() && i < max; ++i) interfaces[i] = list[i];
  *count = ULONG(list.size());
  return S_OK;
}

STDMETHODIMP CTunerDouble::GetPinTypes(ULONG* count, ULONG max, ULONG types[]) {
  m_State->Log("Topology.GetPinTypes");
  if (!count) return E_POINTER;
  // The types 0 for the antenna and 1 for the transport output are also the pin ids that CreatePin
  // returns and CreateTopology expects.
  for (ULONG i = 0; types && i < 2 && i < max; ++i) types[i] = i;
  *count = 2;
  return S_OK;
}

STDMETHODIMP CTunerDouble::GetTemplateConnections(ULONG* count, ULONG, BDA_TEMPLATE_CONNECTION[]) {
  m_State->Log("Topology.GetTemplateConnections");
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CTunerDouble::CreatePin(ULONG pinType, ULONG* pinId) {
  if (!pinId) return E_POINTER;
  // The same lock as in SetConfig, which may delete the output pin that is looked up or created
  // here.
  CAutoLock lock(pStateLock());
  HRESULT hr = S_OK;
  if (pinType == 0) {
    *pinId = 0;  // the antenna input is always there
  } else if (pinType == 1) {
    // Asking again for the transport pin gives the existing one with the same id, so repeated
    // calls do not add pins.
    if (!m_pTransport) {
      m_pTransport = new CTunerTransportPin(this, &hr);
      if (FAILED(hr)) {
        delete m_pTransport;
        m_pTransport = nullptr;
      }
    }
    *pinId = 1;
  } else {
    hr = E_INVALIDARG;
  }
  m_State->Log("Topology.CreatePin %lu 0x%08lX id %lu", pinType, hr, *pinId);
  return hr;
}

STDMETHODIMP CTunerDouble::DeletePin(ULONG pinId) {
  m_State->Log("Topology.DeletePin %lu", pinId);
  return E_NOTIMPL;
}

STDMETHODIMP CTunerDouble::SetMediaType(ULONG pinId, AM_MEDIA_TYPE*) {
  m_State->Log("Topology.SetMediaType %lu", pinId);
  return E_NOTIMPL;
}

STDMETHODIMP CTunerDouble::SetMedium(ULONG pinId, REGPINMEDIUM*) {
  m_State->Log("Topology.SetMedium %lu", pinId);
  return E_NOTIMPL;
}

// Nothing is built, since the nodes exist from the start; the call only says whether the pair is
// the one path from antenna to transport.
STDMETHODIMP CTunerDouble::CreateTopology(ULONG inputPinId, ULONG outputPinId) {
  const bool known = inputPinId == 0 && outputPinId == 1;
  m_State->Log("Topology.CreateTopology %lu %lu%s", inputPinId, outputPinId, known ? "" : " refused");
  return known ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CTunerDouble::GetControlNode(ULONG inputPinId, ULONG outputPinId, ULONG nodeType, IUnknown** node) {
  m_State->Log("Topology.GetControlNode %lu %lu %lu", inputPinId, outputPinId, nodeType);
  if (!node) return E_POINTER;
  *node = nullptr;
  if (inputPinId != 0 || outputPinId != 1) return E_INVALIDARG;
  IUnknown* found = Node(nodeType);
  if (!found) return E_INVALIDARG;
  // This reference belongs to the caller, who releases it; the tuner keeps its own.
  found->AddRef();
  *node = found;
  return S_OK;
}

STDMETHODIMP CTunerDouble::StartChanges() {
  m_State->Log("DeviceControl.StartChanges");
  m_State->StartChanges();
  return S_OK;
}

// Accepts whatever was set since StartChanges without looking at it; only StartChanges and
// CommitChanges reach the state.
STDMETHODIMP CTunerDouble::CheckChanges() {
  m_State->Log("DeviceControl.CheckChanges");
  return S_OK;
}

STDMETHODIMP CTunerDouble::CommitChanges() {
  m_State->Log("DeviceControl.CommitChanges");
  m_State->Commit();
  return S_OK;
}

STDMETHODIMP CTunerDouble::GetChangeState(ULONG* state) {
  m_State->Log("DeviceControl.GetChangeState");
  if (!state) return E_POINTER;
  *state = 0;  // complete
  return S_OK;
}

STDMETHODIMP CTunerDouble::GetLog(LPWSTR* text) { return CopyToTaskMemory(m_State->LogText(), text); }

STDMETHODIMP CTunerDouble::ClearLog() {
  m_State->ClearLog();
  return S_OK;
}

STDMETHODIMP CTunerDouble::SetConfig(LPCWSTR name, LPCWSTR value) {
  if (!name || !value) return E_POINTER;
  CAutoLock lock(pStateLock());
  if (!m_State->SetConfig(name, value)) return E_INVALIDARG;
  // Pins on demand from now on: an output pin nobody uses yet goes until CreatePin makes it.
  if (m_State->Config().pinsOnDemand && m_pTransport && !m_pTransport->IsConnected() && IsStopped()) {
    // With no peer connected and the filter stopped, neither a downstream filter nor the worker
    // thread is using the pin. Switching the option off later does not bring the pin back; that
    // takes CreatePin.
    delete m_pTransport;
    m_pTransport = nullptr;
  }
  return S_OK;
}

// Either pointer may be null when the caller wants just one value. The two are read one after the
// other, so they are not a single snapshot while the stream runs.
STDMETHODIMP CTunerDouble::GetStreamState(BOOL* locked, LONGLONG* bytesDelivered) {
  if (locked) *locked = m_State->Locked();
  if (bytesDelivered) *bytesDelivered = m_State->Delivered();
  return S_OK;
}
