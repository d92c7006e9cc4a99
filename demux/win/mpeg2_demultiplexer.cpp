/*
 * Runs the filter: it owns the pins, the controller that parses the stream, the clocks and the
 * seeking state, and passes the graph's calls between them. Streaming needs a stream type, which
 * SetStreamType accepts once and InitStream turns into a push clock and a controller. Mappings
 * then tie stream ids to named pins, and ProcessInputSample feeds the controller. Output pins sit
 * in one table sorted by name under m_PinTableLock; code that needs the filter lock as well takes
 * that one first. Loops that call into pins use the referenced copies from OutputPins.
 */
#include "demux/win/mpeg2_demultiplexer.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cwchar>
#include <new>

#include "demux/program_controller.h"
#include "demux/transport_controller.h"
#include "demux/win/async_reader_adapter.h"
#include "demux/win/copy_protection_targets.h"
#include "demux/win/demux_input_pin.h"
#include "demux/win/demux_output_pin.h"
#include "demux/win/dshow_mpeg2_demux.h"
#include "demux/win/host_time_win.h"
#include "demux/win/shared_mem_win.h"
#include "demux/win/stats_registry.h"
#include "demux/win/win_samples.h"
#include "dshow/finish_create.h"

namespace {

const char kRootKey[] = "SOFTWARE\\Quillon\\MPEG2Demultiplexer";
const char kTransportKey[] = "SOFTWARE\\Quillon\\MPEG2Demultiplexer\\Transport";
const char kProgramKey[] = "SOFTWARE\\Quillon\\MPEG2Demultiplexer\\Program";
// The wide strings name the same keys as the narrow ones: InitStream opens the narrow one and asks
// IsStatsEnabled with the wide one, so both spellings must change together.
const wchar_t kTransportKeyW[] = L"SOFTWARE\\Quillon\\MPEG2Demultiplexer\\Transport";
const wchar_t kProgramKeyW[] = L"SOFTWARE\\Quillon\\MPEG2Demultiplexer\\Program";

// The filter lock is made before the base filter, which is given it.
SharedFilterLock* NewFilterLock() { return new (std::nothrow) SharedFilterLock; }

}  // namespace

volatile LONG CMPEG2Demultiplexer::s_instances = 0;

// A record owns its name and one reference on its pin, and both go with its last reference.
// Whoever gets a record from FindPinRecord or CreatePin must release it.
void CMPEG2Demultiplexer::PinRecord::Release() {
  if (InterlockedDecrement(&refs) != 0) return;
  delete[] name;
  pin->Release();
  delete this;
}

CUnknown* WINAPI CMPEG2Demultiplexer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CMPEG2Demultiplexer(outer, &hr), hr, phr);
}

CMPEG2Demultiplexer::CMPEG2Demultiplexer(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("MPEG-2 demultiplexer"), outer, NewFilterLock(), CLSID_MPEG2Demultiplexer_Quillon, phr),
      CPersistStream(outer, phr),
      m_pFilterLock(static_cast<SharedFilterLock*>(m_pLock)) {
  // Counted before the first early return, because the destructor also runs for a filter whose
  // construction failed and always counts down.
  InterlockedIncrement(&s_instances);
  if (!m_pFilterLock) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  // These objects come before the stream type is set below: InitStream hands m_pStats to the clock
  // and the controller. On failure the destructor frees whatever exists.
  m_pRegistration = new (std::nothrow) NetworkProviderRegistration(GetOwner());
  m_pSeekingLock = new (std::nothrow) SharedFilterLock;
  m_pSeekingState = new (std::nothrow) DemuxSeekingState;
  m_pStats = new (std::nothrow) DemuxStats;
  if (!m_pRegistration || !m_pSeekingLock || !m_pSeekingState || !m_pStats) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency)) {
    *phr = E_FAIL;
    return;
  }
  m_pTearOff = new (std::nothrow) CDShowMPEG2Demux(this, GetOwner());
  if (!m_pTearOff) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  HKEY root = nullptr;
  HRESULT hr = OpenDemuxKey(kRootKey, &root);
  if (FAILED(hr)) {
    *phr = hr;
    return;
  }
  DWORD type = 0;
  // A stored type of 1 or 2 builds the controller right away. With 0 or no value the filter is
  // still created and waits for a SetStreamType call.
  if (SUCCEEDED(ReadRegistryDword(root, "StreamType", 0, &type)) && type != 0) SetStreamType(type);
  RegCloseKey(root);
  *phr = ResetController();
}

CMPEG2Demultiplexer::~CMPEG2Demultiplexer() {
  InterlockedDecrement(&s_instances);
  // Teardown runs from users to what they use: pins, then the controller, then the clocks, with
  // the counted stats and locks last. The pointer checks are needed for a filter whose constructor
  // stopped early.
  if (m_pRegistration) m_pRegistration->Unregister();
  {
    CAutoLock lock(&m_PinTableLock);
    for (PinRecord* record : m_Pins) record->Release();
    m_Pins.clear();
  }
  if (m_pInputPin) m_pInputPin->NonDelegatingRelease();
  delete m_pController;
  // SetSyncSource stores the filter's own clock without a reference. The pointer is cleared here
  // so that the base class destructor does not release it.
  if (m_bOwnClockHeld) m_pClock = nullptr;  // never referenced
  // The reference clock was built on the push clock, so it goes first.
  delete m_pRefClock;
  delete m_pPushClock;
  delete m_pTearOff;
  delete m_pSeekingState;
  delete m_pRegistration;
  if (m_pStats) m_pStats->Release();
  if (m_pSeekingLock) m_pSeekingLock->Release();
  if (m_pFilterLock) m_pFilterLock->Release();
}

STDMETHODIMP CMPEG2Demultiplexer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // In pull mode the persistence, clock, property page and demultiplexer interfaces are withheld;
  // the testing interface stays available in both modes.
  bool pull = IsPullMode();
  if (riid == IID_IPersistStream) {
    if (pull) return E_NOINTERFACE;
    return GetInterface(static_cast<IPersistStream*>(this), ppv);
  }
  // Handled before the base class, since the clock is a separate object whose identity is the
  // filter's.
  if (riid == IID_IReferenceClock) {
    if (!ClockExposed() || pull) return E_NOINTERFACE;
    return GetInterface(static_cast<IReferenceClock*>(m_pRefClock), ppv);
  }
  if (riid == IID_IAMFilterMiscFlags) {
    if (!ClockExposed() || pull) return E_NOINTERFACE;
    return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  }
  if (riid == IID_ISpecifyPropertyPages || riid == IID_IMpeg2Demultiplexer) {
    if (pull) return E_NOINTERFACE;
    if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(m_pTearOff), ppv);
    return GetInterface(static_cast<IMpeg2Demultiplexer*>(m_pTearOff), ppv);
  }
  if (riid == IID_IMpeg2DemultiplexerTesting)
    return GetInterface(static_cast<IMpeg2DemultiplexerTesting*>(m_pTearOff), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Both base classes bring a GetClassID, so this override settles which one answers.
STDMETHODIMP CMPEG2Demultiplexer::GetClassID(CLSID* clsid) { return CBaseFilter::GetClassID(clsid); }

// --- pins

CMPEG2DemuxInputPin* CMPEG2Demultiplexer::CreateInputPin() {
  HRESULT hr = S_OK;
  auto* pin = new (std::nothrow) CMPEG2DemuxInputPin(this, m_pFilterLock, m_pSeekingLock, m_pStats, &hr);
  if (!pin) return nullptr;
  // The first reference is taken before the result is checked, so that a failed pin is destroyed
  // by the matching release.
  pin->NonDelegatingAddRef();
  if (FAILED(hr)) {
    pin->NonDelegatingRelease();
    return nullptr;
  }
  return pin;
}

CMPEG2DemuxInputPin* CMPEG2Demultiplexer::InputPin() { return m_pInputPin; }

int CMPEG2Demultiplexer::GetPinCount() {
  CAutoLock lock(&m_PinTableLock);
  // The input pin is counted even before GetPin has created it.
  return int(m_Pins.size()) + 1;
}

CBasePin* CMPEG2Demultiplexer::GetPin(int n) {
  CAutoLock lock(m_pLock);
  if (n == 0) {
    // The input pin is made on first request and kept until the filter is destroyed. Number 0 is
    // always the input, so GetPin(3) returns m_Pins[2]. The returned pointer carries no reference
    // for the caller.
    if (!m_pInputPin) m_pInputPin = CreateInputPin();
    return m_pInputPin;
  }
  CAutoLock table(&m_PinTableLock);
  if (n < 1 || size_t(n) > m_Pins.size()) return nullptr;
  return m_Pins[size_t(n - 1)]->pin;
}

// Returns a snapshot in table order with a reference on each pin, so callers can work on pins
// without the table lock while the table changes. The caller must call NonDelegatingRelease once
// for each element, on failure paths too.
std::vector<CMPEG2DemuxOutputPin*> CMPEG2Demultiplexer::OutputPins() {
  std::vector<CMPEG2DemuxOutputPin*> pins;
  CAutoLock lock(&m_PinTableLock);
  pins.reserve(m_Pins.size());
  for (PinRecord* record : m_Pins) {
    record->pin->NonDelegatingAddRef();
    pins.push_back(record->pin);
  }
  return pins;
}

// The caller holds the table lock. The order serves the binary search in FindPinRecord, numbers
// the pins for GetPin and decides which pin IsPrimaryPin sees first, so a new pin can renumber
// others.
void CMPEG2Demultiplexer::SortTable() {
  std::sort(m_Pins.begin(), m_Pins.end(),
            [](const PinRecord* a, const PinRecord* b) { return _wcsicmp(a->name, b->name) < 0; });
}

// Binary search by name without regard to case; both outputs are optional. A returned record
// carries a reference, while the index holds only as long as the table does not change.
HRESULT CMPEG2Demultiplexer::FindPinRecord(LPCWSTR name, PinRecord** record, int* index) {
  if (record) *record = nullptr;
  CAutoLock lock(&m_PinTableLock);
  if (!name || m_Pins.empty()) return E_FAIL;
  int low = 0, high = int(m_Pins.size()) - 1;
  while (low <= high) {
    // With five pins the search looks at index 2 first, then at 0 or 3, and so on until low passes
    // high.
    int mid = (low + high) / 2;
    int order = _wcsicmp(name, m_Pins[size_t(mid)]->name);
    if (order == 0) {
      if (record) {
        m_Pins[size_t(mid)]->AddRef();
        *record = m_Pins[size_t(mid)];
      }
      if (index) *index = mid;
      return S_OK;
    }
    if (order < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return E_FAIL;
}

HRESULT CMPEG2Demultiplexer::CreatePin(LPCWSTR name, DWORD kind, const AM_MEDIA_TYPE* type, LONG batchSize,
                                       BOOL exactBatch, LONG bufferSize, LONG bufferCount, PinRecord** out) {
  if (out) *out = nullptr;
  CAutoLock lock(m_pLock);
  // Names are unique without regard to case, since both the search and the table order depend on
  // it. The filter lock stays held from this check to the insertion, so no second CreatePin can
  // slip in the same name.
  if (SUCCEEDED(FindPinRecord(name, nullptr, nullptr))) return VFW_E_DUPLICATE_NAME;
  // Audio and video pins get at least 512 buffers: a request for 100 becomes 512, while 600 stays
  // as it is. Other types keep the count they ask for.
  if ((type->majortype == MEDIATYPE_Audio || type->majortype == MEDIATYPE_Video) && bufferCount < 513)
    bufferCount = 512;
  HRESULT hr = S_OK;
  auto* pin = new (std::nothrow) CMPEG2DemuxOutputPin(name, type, this, m_pFilterLock, m_pSeekingState, m_pSeekingLock,
                                                      m_pStats, batchSize, exactBatch, bufferSize, bufferCount, &hr);
  if (!pin) return E_OUTOFMEMORY;
  pin->NonDelegatingAddRef();
  if (FAILED(hr)) {
    pin->NonDelegatingRelease();
    return hr;
  }
  // The record starts with one reference, which becomes the table's, and takes over the pin
  // reference from above. Until its name exists, failure must delete it directly and release the
  // pin separately.
  auto* record = new (std::nothrow) PinRecord{pin, 1, kind, nullptr};
  size_t length = std::wcslen(name) + 1;
  if (record) record->name = new (std::nothrow) WCHAR[length];
  if (!record || !record->name) {
    delete record;
    pin->NonDelegatingRelease();
    return E_OUTOFMEMORY;
  }
  std::wmemcpy(record->name, name, length);
  {
    CAutoLock table(&m_PinTableLock);
    try {
      m_Pins.push_back(record);
    } catch (...) {
      // From here on the record's Release undoes everything at once: name, pin and record.
      record->Release();
      return E_OUTOFMEMORY;
    }
    SortTable();
  }
  if (out) {
    record->AddRef();
    *out = record;
  }
  // The new version tells existing pin enumerators that their view is out of date.
  IncrementPinVersion();
  return S_OK;
}

HRESULT CMPEG2Demultiplexer::DeleteOutputPin(LPCWSTR name) {
  CAutoLock lock(m_pLock);
  PinRecord* record = nullptr;
  int index = 0;
  // The reference from this lookup keeps record and pin alive after the table has let go of them,
  // which the unmapping below relies on.
  if (FAILED(FindPinRecord(name, &record, &index))) return E_FAIL;
  CMPEG2DemuxOutputPin* pin = record->pin;
  if (IPin* peer = pin->GetConnected()) {
    // The peer is held across the two disconnects, because the pin's own reference on it goes away
    // in the process.
    peer->AddRef();
    peer->Disconnect();
    pin->Disconnect();
    peer->Release();
  }
  {
    CAutoLock table(&m_PinTableLock);
    auto it = std::find(m_Pins.begin(), m_Pins.end(), record);
    if (it != m_Pins.end()) {
      m_Pins.erase(it);
      (*record).Release();  // the table's reference
    }
    // Spare memory is returned only when the table is mostly empty, to avoid repeated
    // reallocation: with 3 pins left, a capacity above 28 is shrunk.
    if (m_Pins.capacity() > 4 * (m_Pins.size() + 4)) m_Pins.shrink_to_fit();
  }
  // Every step is done; the result is the removal of the pin's mappings.
  HRESULT hr = m_pController ? m_pController->UnmapPin(pin->Mapped()) : S_OK;
  record->Release();
  IncrementPinVersion();
  return hr;
}

HRESULT CMPEG2Demultiplexer::DeleteAllOutputPins() {
  CAutoLock lock(m_pLock);
  for (;;) {
    WCHAR* name = nullptr;
    {
      CAutoLock table(&m_PinTableLock);
      if (m_Pins.empty()) return S_OK;
      // The name is copied because DeleteOutputPin can free the record that owns it. The table
      // lock is dropped before that call, so pins are not disconnected under it.
      size_t length = std::wcslen(m_Pins[0]->name) + 1;
      name = new (std::nothrow) WCHAR[length];
      if (!name) return E_OUTOFMEMORY;
      std::wmemcpy(name, m_Pins[0]->name, length);
    }
    HRESULT hr = DeleteOutputPin(name);
    delete[] name;
    // Pins go one by one from the front of the table. A failure stops the loop, and pins deleted
    // earlier stay deleted.
    if (FAILED(hr)) return hr;
  }
}

HRESULT CMPEG2Demultiplexer::SetOutputPinMediaType(LPCWSTR name, const AM_MEDIA_TYPE* type) {
  if (!name || !type) return E_POINTER;
  CAutoLock lock(m_pLock);
  PinRecord* record = nullptr;
  if (FAILED(FindPinRecord(name, &record, nullptr))) return E_FAIL;
  CMPEG2DemuxOutputPin* pin = record->pin;
  HRESULT hr = S_OK;
  if (IPin* peer = pin->GetConnected()) {
    peer->AddRef();
    // The peer is asked before anything changes, so a refusal leaves the connection and the pin's
    // type as they were.
    if (peer->QueryAccept(type) != S_OK) {
      hr = VFW_E_TYPE_NOT_ACCEPTED;
    } else if (IsStopped()) {
      hr = m_pGraph ? Reconnect(pin, peer, type) : E_UNEXPECTED;
    } else {
      // While streaming the new type travels on an empty sample.
      CIMappedPin* mapped = pin->Mapped();
      CIOutputSample* sample = nullptr;
      hr = mapped->GetDeliveryBuffer(&sample);
      if (SUCCEEDED(hr)) {
        // The cast relies on the pin's delivery buffers being CWinOutputSample objects.
        IMediaSample* media = static_cast<CWinOutputSample*>(sample)->Sample();
        media->SetActualDataLength(0);
        hr = media->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
        if (SUCCEEDED(hr)) hr = pin->DeliverSample(media);
        sample->Release();
      }
    }
    peer->Release();
  }
  // The pin's own records change only when there was no peer or the peer has taken the new type.
  if (SUCCEEDED(hr)) {
    CMediaType newType;
    hr = newType.Set(*type);
    if (SUCCEEDED(hr)) hr = pin->SetMediaType(&newType);
    if (SUCCEEDED(hr)) hr = pin->SetOwnMediaType(type);
  }
  record->Release();
  return hr;
}

// The pin takes only its own type, so it is given the new one before the reconnection; when
// that fails the old type and the old connection come back.
HRESULT CMPEG2Demultiplexer::Reconnect(CMPEG2DemuxOutputPin* pin, IPin* peer, const AM_MEDIA_TYPE* type) {
  // Both types are saved, since the type the pin offers and the type of the live connection are
  // separate values and each is needed to go back.
  CMediaType oldOwn = pin->OwnMediaType();
  CMediaType oldConnection = pin->CurrentMediaType();
  HRESULT hr = pin->SetOwnMediaType(type);
  if (FAILED(hr)) return hr;
  m_pGraph->Disconnect(peer);
  m_pGraph->Disconnect(pin);
  hr = m_pGraph->ConnectDirect(pin, peer, type);
  if (FAILED(hr)) {
    pin->SetOwnMediaType(&oldOwn);
    m_pGraph->ConnectDirect(pin, peer, &oldConnection);
  }
  // After a rollback the result is still the failure of the new connection, so the caller knows
  // the type was not changed.
  return hr;
}

// --- mappings

HRESULT CMPEG2Demultiplexer::MapStreams(ULONG count, const ULONG* ids, ULONG mask, CMPEG2DemuxOutputPin* pin,
                                        DWORD type, const BYTE* extra, bool map) {
  if (!m_pController) return E_UNEXPECTED;
  for (ULONG i = 0; i < count; ++i) {
    // Ids are masked before use: with a mask of 0x1FFF, 0x2100 becomes 0x0100. Processing stops at
    // the first failure and earlier ids keep their new state, so the dirty flag is set after each
    // success and not once at the end.
    HRESULT hr = map ? m_pController->MapStream(ids[i] & mask, pin->Mapped(), type, extra)
                     : m_pController->UnmapStream(ids[i] & mask, pin->Mapped());
    if (FAILED(hr)) return hr;
    SetDirty(TRUE);
  }
  return S_OK;
}

HRESULT CMPEG2Demultiplexer::MapToPin(ULONG count, const ULONG* ids, LPCWSTR name, DWORD type, ULONG mask,
                                      const BYTE* extra) {
  CAutoLock lock(m_pLock);
  // The receive lock always follows the filter lock; UnmapFromPin and SetStreamType use the same
  // order, and reversing it in one place could deadlock.
  CAutoLock receive(&m_ReceiveLock);
  PinRecord* record = nullptr;
  if (FAILED(FindPinRecord(name, &record, nullptr))) return E_FAIL;
  HRESULT hr = record->kind == kOutputPin ? MapStreams(count, ids, mask, record->pin, type, extra, true) : E_FAIL;
  record->Release();
  return hr;
}

HRESULT CMPEG2Demultiplexer::UnmapFromPin(ULONG count, const ULONG* ids, LPCWSTR name, ULONG mask) {
  CAutoLock lock(m_pLock);
  CAutoLock receive(&m_ReceiveLock);
  PinRecord* record = nullptr;
  if (FAILED(FindPinRecord(name, &record, nullptr))) return E_FAIL;
  HRESULT hr = MapStreams(count, ids, mask, record->pin, 0, nullptr, false);
  record->Release();
  return hr;
}

// --- stream type

DWORD CMPEG2Demultiplexer::GetStreamType() { return m_pController ? m_pController->StreamType() : 0; }

bool CMPEG2Demultiplexer::IsPullMode() { return m_pController && m_pController->IsPullMode(); }

bool CMPEG2Demultiplexer::SupportsPullMode(IPin*) { return m_pController && m_pController->SupportsPullMode(); }

HRESULT CMPEG2Demultiplexer::SetStreamType(DWORD type) {
  CAutoLock lock(m_pLock);
  CAutoLock receive(&m_ReceiveLock);
  DWORD current = GetStreamType();
  if (type == current) return S_OK;
  // The type can be set once, to 1 or 2. Setting the same value again succeeds above, while going
  // from 1 to 2 or back to 0 is refused.
  if (type == 0 || (type != 1 && type != 2) || current != 0) return E_NOTIMPL;
  return InitStream(type);
}

// Builds clock and controller for one type and either leaves both in place or removes both, so a
// failed call can be repeated. The caller holds the filter and receive locks.
HRESULT CMPEG2Demultiplexer::InitStream(DWORD type) {
  HRESULT hr = m_StreamKey.Open(type == 1 ? kTransportKey : kProgramKey);
  if (FAILED(hr)) return hr;
  // The locals start with the same defaults that are passed to ReadValue, so they hold usable
  // numbers whatever a read returns.
  uint32_t clock = 1, window = 2000, history = 240000, minSlavable = 95, maxSlavable = 105, glitches = 60;
  m_StreamKey.ReadValue("Clock", 1, &clock);
  m_bClock = clock != 0;
  m_StreamKey.ReadValue("ClockSubordinateMinSamplingWindowMillis", 2000, &window);
  m_StreamKey.ReadValue("ClockSubordinateHistoryMillis", 240000, &history);
  m_StreamKey.ReadValue("ClockSubordinateMinSlavable", 95, &minSlavable);
  m_StreamKey.ReadValue("ClockSubordinateMaxSlavable", 105, &maxSlavable);
  m_StreamKey.ReadValue("ShiftMaxGlitchesPerHour", 60, &glitches);

  hr = S_OK;
  m_pPushClock = new (std::nothrow) CMPEG2PushClock(m_bClock, &m_StreamKey, m_pStats, WindowsHostTime(), window,
                                                    history, minSlavable, maxSlavable, glitches, &hr);
  if (m_pPushClock && SUCCEEDED(hr)) {
    m_pRefClock = new (std::nothrow) CPushReferenceClock(GetOwner(), m_pPushClock);
    if (!m_pRefClock) hr = E_OUTOFMEMORY;
  } else if (!m_pPushClock) {
    hr = E_OUTOFMEMORY;
  }
  CMPEG2Controller* controller = nullptr;
  if (SUCCEEDED(hr)) {
    if (type == 1)
      controller = new (std::nothrow)
          CMPEG2TransportController(&m_StreamKey, this, m_pStats, m_pPushClock, &hr, WindowsHostTime());
    else
      controller = new (std::nothrow)
          CMPEG2ProgramController(&m_StreamKey, this, m_pStats, m_pPushClock, &hr, WindowsHostTime());
    // A controller whose constructor reports a failure through hr is not null; it is deleted in
    // the common cleanup below.
    if (!controller) hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) {
    // The clock was needed to construct the controller, so its links back to the controller can
    // only be made now.
    m_pPushClock->SetStreamNotify(controller->ContentManager());
    m_pPushClock->SetControllerLock(controller->Lock());
    // The mode is asked for each time, not copied. Capturing this holds as long as the filter
    // lives, and the filter deletes the clock.
    m_pPushClock->SetPullModeQuery([this] { return IsPullMode(); });
    m_pController = controller;
    hr = controller->UnmapAll();
    if (SUCCEEDED(hr)) hr = controller->Reset();
    if (FAILED(hr)) m_pController = nullptr;
  }
  if (FAILED(hr)) {
    // The controller goes before the clocks, as it was given the push clock. m_pController is null
    // by now, so GetStreamType reports 0 again.
    delete controller;
    delete m_pRefClock;
    m_pRefClock = nullptr;
    delete m_pPushClock;
    m_pPushClock = nullptr;
    m_StreamKey.Close();
    return hr;
  }
  // Done last, so a failed initialization creates no shared memory. The outcome is not part of the
  // result.
  CreateStatsSharedMemory(m_pStats, IsStatsEnabled(type == 1 ? kTransportKeyW : kProgramKeyW), type,
                          CMpeg2WinSharedMem::Make);
  return S_OK;
}

HRESULT CMPEG2Demultiplexer::ResetController() {
  // Having no controller counts as success, which lets the constructor finish before a type is
  // chosen.
  if (!m_pController) return S_OK;
  HRESULT hr = m_pController->UnmapAll();
  if (SUCCEEDED(hr)) hr = m_pController->Reset();
  return hr;
}

HRESULT CMPEG2Demultiplexer::AnalyzeProgramStream(IAsyncReader* reader) {
  if (!m_pController) return E_UNEXPECTED;
  auto* bytes = new (std::nothrow) CAsyncReaderAdapter(reader);
  if (!bytes) return E_OUTOFMEMORY;
  HRESULT hr = m_pController->AnalyzeProgramStream(bytes);
  bytes->Release();
  // A failed analysis may leave some streams mapped and pins created, so mappings, controller
  // state and the whole set of output pins are cleared.
  if (FAILED(hr)) {
    if (SUCCEEDED(m_pController->UnmapAll())) m_pController->Reset();
    DeleteAllOutputPins();
  }
  return hr;
}

HRESULT CMPEG2Demultiplexer::TearDownPullMode() {
  if (!IsPullMode()) return S_OK;
  HRESULT hr = m_pController->UnmapAll();
  if (SUCCEEDED(hr)) hr = m_pController->Reset();
  // The pins are deleted even if clearing the mappings failed, but that first failure is the one
  // reported.
  HRESULT deleted = DeleteAllOutputPins();
  return FAILED(hr) ? hr : deleted;
}

void CMPEG2Demultiplexer::SetStride(DWORD prefix, DWORD trailer) {
  if (m_pController) m_pController->SetStride(prefix, trailer);
}

void CMPEG2Demultiplexer::SetPlaybackRate(double rate) {
  if (m_pPushClock) m_pPushClock->SetPlaybackRate(rate);
}

bool CMPEG2Demultiplexer::IsPrimaryPin(CMPEG2DemuxOutputPin* pin) {
  auto isConnectedVideo = [](CMPEG2DemuxOutputPin* p) {
    return p->IsConnected() && p->CurrentMediaType().majortype == MEDIATYPE_Video;
  };
  // A connected video pin is primary, and several can be at once. Otherwise the first pin in name
  // order is, unless another pin carries connected video. With unconnected pins "Audio" and
  // "Video", "Audio" is primary; once "Video" is connected as video, it takes over.
  if (isConnectedVideo(pin)) return true;
  std::vector<CMPEG2DemuxOutputPin*> pins = OutputPins();
  bool otherVideo = false;
  for (CMPEG2DemuxOutputPin* p : pins) otherVideo = otherVideo || (p != pin && isConnectedVideo(p));
  bool first = !otherVideo && !pins.empty() && pins[0] == pin;
  for (CMPEG2DemuxOutputPin* p : pins) p->NonDelegatingRelease();
  return first;
}

// --- streaming

void CMPEG2Demultiplexer::OnInputDiscontinuity() {
  if (m_pController) m_pController->Resync();
}

HRESULT CMPEG2Demultiplexer::ProcessInputSample(IMediaSample* sample) {
  if (!m_pController) return E_UNEXPECTED;
  if (sample->IsDiscontinuity() == S_OK) {
    // The controller resynchronizes before it sees the data after the break, so the new bytes are
    // not joined to what came before.
    HRESULT hr = m_pController->Resync();
    if (FAILED(hr)) return hr;
  }
  // The wrapper lives on the stack and is valid only during ProcessSample.
  CWinInputSample input(sample);
  return m_pController->ProcessSample(&input);
}

HRESULT CMPEG2Demultiplexer::DeliverBeginFlush() {
  HRESULT result = S_OK;
  for (CMPEG2DemuxOutputPin* pin : OutputPins()) {
    // After a failure the loop goes on without calling further pins, because each reference from
    // OutputPins must still be released. An unconnected pin does not count as a failure.
    HRESULT hr = SUCCEEDED(result) ? pin->DeliverBeginFlush() : S_OK;
    if (FAILED(hr) && hr != VFW_E_NOT_CONNECTED) result = hr;
    pin->NonDelegatingRelease();
  }
  return result;
}

HRESULT CMPEG2Demultiplexer::DeliverEndFlush() {
  HRESULT result = S_OK;
  for (CMPEG2DemuxOutputPin* pin : OutputPins()) {
    HRESULT hr = SUCCEEDED(result) ? pin->DeliverEndFlush() : S_OK;
    if (FAILED(hr) && hr != VFW_E_NOT_CONNECTED) result = hr;
    pin->NonDelegatingRelease();
  }
  // The controller is reset only after the pins have ended their flush, and only if none of them
  // failed.
  if (SUCCEEDED(result) && m_pController) result = m_pController->Reset();
  return result;
}

HRESULT CMPEG2Demultiplexer::DeliverEndOfStream() {
  // The controller aborts its work before the end is announced, so that nothing it held follows
  // the end of the stream. A failing pin does not keep the others from being told.
  if (m_pController) m_pController->AbortAll();
  for (CMPEG2DemuxOutputPin* pin : OutputPins()) {
    if (pin->IsConnected()) pin->DeliverEndOfStream();
    pin->NonDelegatingRelease();
  }
  return S_OK;
}

CICopyProtectionTargets* CMPEG2Demultiplexer::CreateCopyProtectionTargets() {
  return new (std::nothrow) CopyProtectionTargets(this);
}

IReferenceClock* CMPEG2Demultiplexer::OwnClock() { return m_pRefClock; }

// --- state

STDMETHODIMP CMPEG2Demultiplexer::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  CAutoLock lock(m_pLock);
  *state = m_State;
  // The state is still written. The success code tells the graph not to wait for this filter to
  // deliver a sample while paused.
  return m_State == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CMPEG2Demultiplexer::Pause() {
  {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
      // Without a stream type nothing could parse the input, so the start is refused before a pin
      // is touched.
      if (!m_pController || GetStreamType() == 0) return E_FAIL;
      // A pin that cannot stream fails the pause, and the pins already active are undone.
      std::vector<CMPEG2DemuxOutputPin*> pins = OutputPins();
      std::vector<CMPEG2DemuxOutputPin*> active;
      HRESULT hr = S_OK;
      for (CMPEG2DemuxOutputPin* pin : pins) {
        if (SUCCEEDED(hr) && pin->IsConnected()) {
          hr = pin->Active();
          if (SUCCEEDED(hr))
            active.push_back(pin);
          else
            pin->Inactive();
        }
      }
      // Start-up runs from downstream to upstream: output pins, controller, then input, so that
      // everything is ready when the first data arrives.
      if (SUCCEEDED(hr)) hr = m_pController->Activate();
      if (SUCCEEDED(hr)) {
        // Paused before the input starts: a pull thread's first sample must find it so.
        m_State = State_Paused;
        if (m_pInputPin && m_pInputPin->IsConnected()) {
          hr = m_pInputPin->Active();
          if (FAILED(hr)) {
            m_pInputPin->Inactive();
            m_State = State_Stopped;
          }
        }
      }
      if (FAILED(hr)) {
        m_pController->Deactivate();
        for (CMPEG2DemuxOutputPin* pin : active) pin->Inactive();
      }
      // The references are released before the early return, so both outcomes give them back.
      for (CMPEG2DemuxOutputPin* pin : pins) pin->NonDelegatingRelease();
      if (FAILED(hr)) return hr;
    } else {
      // Coming from running or already paused, the pins are active and only the state changes.
      m_State = State_Paused;
    }
  }
  // The push clock is told after the filter lock has been released, as in Stop.
  if (m_pPushClock) m_pPushClock->SetFilterState(CMPEG2PushClock::FilterState::kPaused, 0);
  return S_OK;
}

STDMETHODIMP CMPEG2Demultiplexer::Run(REFERENCE_TIME start) {
  // The base class passes through Pause when the filter is stopped, so the clock sees paused
  // before running. It gets the start time only if the whole change succeeded.
  HRESULT hr = CBaseFilter::Run(start);
  if (SUCCEEDED(hr) && m_pPushClock) m_pPushClock->SetFilterState(CMPEG2PushClock::FilterState::kRunning, start);
  return hr;
}

STDMETHODIMP CMPEG2Demultiplexer::Stop() {
  // The input first, outside the filter lock (a pull thread is stopped there).
  if (m_pInputPin) m_pInputPin->Inactive();
  {
    CAutoLock lock(m_pLock);
    // Work in the controller is aborted before the output pins go inactive, and the controller is
    // deactivated once they have, the reverse of Pause.
    if (m_pController) m_pController->AbortAll();
    for (CMPEG2DemuxOutputPin* pin : OutputPins()) {
      if (pin->IsConnected()) pin->Inactive();
      pin->NonDelegatingRelease();
    }
    if (m_pController) m_pController->Deactivate();
    m_State = State_Stopped;
  }
  if (m_pPushClock) m_pPushClock->SetFilterState(CMPEG2PushClock::FilterState::kStopped, 0);
  return S_OK;
}

STDMETHODIMP CMPEG2Demultiplexer::SetSyncSource(IReferenceClock* clock) {
  {
    CAutoLock lock(m_pLock);
    // The graph's clock may be our own: holding a reference on it would hold the filter itself.
    bool own = clock && clock == OwnClock();
    // The new clock is referenced before the old one is released, so passing the same clock again
    // cannot destroy it in between.
    if (clock && !own) clock->AddRef();
    // At this point m_bOwnClockHeld still describes the old clock; it must be updated only after
    // this test.
    if (m_pClock && !m_bOwnClockHeld) m_pClock->Release();
    m_pClock = clock;
    m_bOwnClockHeld = own;
  }
  // The reference clock learns of the graph's choice even when that is itself or null.
  if (m_pRefClock) m_pRefClock->SetGraphClock(clock);
  return S_OK;
}

STDMETHODIMP CMPEG2Demultiplexer::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
  // Leaving the graph lets the provider go (it holds us while registered).
  if (!graph && m_pRegistration) m_pRegistration->Unregister();
  return hr;
}
