/*
 * Takes samples from a growing set of input pins and writes them to one buffer file and to every
 * recorder that has joined. A sample goes from the pin's Receive to the filter's Write, which
 * serves the file and the recorders under m_WriteLock. SetHKEY must precede LockProfile, and
 * CreateRecorder needs the profile locked. m_FilterLock guards the pin list; LockProfile takes it,
 * through StreamTypes, while holding m_WriteLock, so code needing both must keep that order.
 */
#include "tests/doubles/sbe_sink_double.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <string>

#include "tests/doubles/sbe_recorder_double.h"
#include "tests/doubles/double_switches.h"

CSbeSinkInputPin::CSbeSinkInputPin(CSbeSinkDouble* filter, HRESULT* phr, LPCWSTR name, DWORD index)
    : CBaseInputPin(TEXT("stream buffer sink double input"), filter, filter->pStateLock(), phr, name),
      m_pSink(filter),
      m_Index(index) {}

HRESULT CSbeSinkInputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt->IsValid() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSbeSinkInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
  // Only a completed connection uses up the spare pin, so the next one is made here and not
  // earlier.
  if (SUCCEEDED(hr)) m_pSink->OnPinConnected();
  return hr;
}

STDMETHODIMP CSbeSinkInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // The base class checks the pin's state and fills SampleProps, so it runs first. Comparing with
  // S_OK also stops on S_FALSE, which a flushing pin returns.
  if (hr != S_OK) return hr;
  return m_pSink->Write(m_Index, sample, *SampleProps());
}

STDMETHODIMP CSbeSinkInputPin::EndOfStream() {
  // The end is only counted; the buffer file stays open.
  m_pSink->OnEndOfStream();
  return S_OK;
}

CUnknown* WINAPI CSbeSinkDouble::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (DoubleSwitch(kRefuseVariable, L"StreamBufferSink")) {
    if (phr) *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  auto* filter = new (std::nothrow) CSbeSinkDouble(outer, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CSbeSinkDouble::CSbeSinkDouble(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("stream buffer sink double"), outer, &m_FilterLock, CLSID_StreamBufferSink, phr) {
  // The list is still empty, so this makes the first pin, "Sink 0".
  OnPinConnected();
}

CSbeSinkDouble::~CSbeSinkDouble() {
  // Each recorder holds a reference on the sink, so none can still be alive here. The pins are
  // owned through plain pointers and must be deleted by hand.
  m_Buffer.Close();
  for (CSbeSinkInputPin* pin : m_Pins) delete pin;
}

STDMETHODIMP CSbeSinkDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IStreamBufferSink) return GetInterface(static_cast<IStreamBufferSink*>(this), ppv);
  if (riid == IID_IStreamBufferInitialize) return GetInterface(static_cast<IStreamBufferInitialize*>(this), ppv);
  if (riid == IID_IPlatformDoubleStats) return GetInterface(static_cast<IPlatformDoubleStats*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CSbeSinkDouble::GetPinCount() {
  CAutoLock lock(&m_FilterLock);
  return int(m_Pins.size());
}

CBasePin* CSbeSinkDouble::GetPin(int n) {
  CAutoLock lock(&m_FilterLock);
  return n >= 0 && n < int(m_Pins.size()) ? m_Pins[size_t(n)] : nullptr;
}

void CSbeSinkDouble::OnPinConnected() {
  // Always one unconnected pin to take the next stream.
  CAutoLock lock(&m_FilterLock);
  // An existing unconnected pin is enough, so disconnecting and reconnecting does not lengthen the
  // list.
  for (CSbeSinkInputPin* pin : m_Pins)
    if (!pin->IsConnected()) return;
  // With kMaxStreams pins all connected, no further spare is offered.
  if (m_Pins.size() >= sbe::kMaxStreams) return;
  std::wstring name = L"Sink " + std::to_wstring(m_Pins.size());
  HRESULT hr = S_OK;
  auto* pin = new (std::nothrow) CSbeSinkInputPin(this, &hr, name.c_str(), DWORD(m_Pins.size()));
  if (pin && SUCCEEDED(hr)) {
    m_Pins.push_back(pin);
    // Tells pin enumerators already handed out that their view of the list is out of date.
    IncrementPinVersion();
  } else {
    delete pin;
  }
}

std::vector<CMediaType> CSbeSinkDouble::StreamTypes() {
  CAutoLock lock(&m_FilterLock);
  std::vector<CMediaType> types;
  for (CSbeSinkInputPin* pin : m_Pins)
    if (pin->IsConnected()) types.push_back(pin->CurrentMediaType());
  return types;
}

STDMETHODIMP CSbeSinkDouble::LockProfile(LPCWSTR bufferFile) {
  if (!bufferFile) return E_POINTER;
  if (DoubleSwitch(kFailVariable, L"LockProfile")) return E_FAIL;
  CAutoLock lock(&m_WriteLock);
  if (m_Buffer.IsOpen()) return E_UNEXPECTED;
  if (!m_HasKey) return E_UNEXPECTED;  // SetHKEY comes first
  // The stream types are taken once, at this moment, so the streams should be connected before the
  // profile is locked.
  return m_Buffer.Open(bufferFile, StreamTypes());
}

// The recorder comes back idle: its file is opened and the sink's list joined only in its Start.
STDMETHODIMP CSbeSinkDouble::CreateRecorder(LPCWSTR fileName, DWORD recordType, IUnknown** recorder) {
  if (!fileName || !recorder) return E_POINTER;
  *recorder = nullptr;
  if (recordType != RECORDING_TYPE_CONTENT && recordType != RECORDING_TYPE_REFERENCE) return E_INVALIDARG;
  // As the engine does, a recording never replaces a file.
  if (GetFileAttributesW(fileName) != INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  {
    CAutoLock lock(&m_WriteLock);
    if (!m_Buffer.IsOpen()) return E_UNEXPECTED;  // no locked profile
  }
  auto* made = new (std::nothrow) CSbeRecorderDouble(this, fileName, recordType);
  if (!made) return E_OUTOFMEMORY;
  // A new object starts with a reference count of zero; this query gives the caller the first
  // reference.
  return made->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(recorder));
}

STDMETHODIMP CSbeSinkDouble::IsProfileLocked() {
  CAutoLock lock(&m_WriteLock);
  return m_Buffer.IsOpen() ? S_OK : S_FALSE;
}

STDMETHODIMP CSbeSinkDouble::SetHKEY(HKEY root) {
  // The switch name differs from the configuration object's "SetHKEY", so a test can fail either
  // one alone.
  if (DoubleSwitch(kFailVariable, L"SinkSetHKEY")) return E_FAIL;
  if (!root) return E_INVALIDARG;
  // Only the fact that a key was given is kept; the key itself is not used.
  m_HasKey = true;
  return S_OK;
}

STDMETHODIMP CSbeSinkDouble::GetCounts(LONG* received, LONG* delivered) {
  if (!received || !delivered) return E_POINTER;
  *received = m_lWritten;
  *delivered = m_lEnded;
  return S_OK;
}

void CSbeSinkDouble::AddRecorder(CSbeRecorderDouble* recorder) {
  CAutoLock lock(&m_WriteLock);
  m_Recorders.push_back(recorder);
}

void CSbeSinkDouble::RemoveRecorder(CSbeRecorderDouble* recorder) {
  CAutoLock lock(&m_WriteLock);
  // A recorder that is not in the list is simply not found, so its destructor may call this again
  // after Stop.
  m_Recorders.erase(std::remove(m_Recorders.begin(), m_Recorders.end(), recorder), m_Recorders.end());
}

HRESULT CSbeSinkDouble::Write(DWORD stream, IMediaSample* sample, const AM_SAMPLE2_PROPERTIES& props) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  DWORD length = DWORD(sample->GetActualDataLength());
  DWORD flags = 0;
  // The times are passed on whether valid or not, so a reader must go by the flags: a key frame
  // with a start but no stop becomes kTimeValid | kSyncPoint.
  if (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) flags |= sbe::kTimeValid;
  if (props.dwSampleFlags & AM_SAMPLE_STOPVALID) flags |= sbe::kStopValid;
  if (props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) flags |= sbe::kSyncPoint;
  if (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) flags |= sbe::kDiscontinuity;
  // One lock across the buffer and all recorders keeps samples from different pins in the same
  // order in every file.
  CAutoLock lock(&m_WriteLock);
  if (m_Buffer.IsOpen()) m_Buffer.Append(stream, flags, props.tStart, props.tStop, data, length);
  for (CSbeRecorderDouble* recorder : m_Recorders)
    recorder->Write(stream, flags, props.tStart, props.tStop, data, length);
  // Raised after the writing, so a test that sees the new count knows the sample has already been
  // passed on.
  InterlockedIncrement(&m_lWritten);
  return S_OK;
}
