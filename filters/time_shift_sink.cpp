/*
 * Ties three input pins to one writer and turns filter state changes and file names into calls on
 * it. Samples go from the pins straight to the writer's queue, and the writer's own thread puts
 * them on disk. Pause from the stopped state starts that thread and Stop ends it. SetFileName
 * chooses by the name alone between setting up the ring, starting a recording and stopping one, so
 * it is the whole control interface for files.
 */
#include "filters/time_shift_sink.h"

#include <cwchar>
#include <new>

#include "dshow/finish_create.h"
#include "filters/time_shift_sink_pin.h"
#include "filters/time_shift_writer.h"

namespace {

// The last part of a path.
const wchar_t* FilePart(const wchar_t* name) {
  // For "C:\tv\dummy.mpg" the result points at "dummy.mpg"; a name without separators is returned
  // whole, and one that ends in a separator gives an empty string.
  const wchar_t* part = name;
  for (const wchar_t* p = name; *p; ++p)
    if (*p == L'\\' || *p == L'/' || *p == L':') part = p + 1;
  return part;
}

bool EndsWith(const wchar_t* name, const wchar_t* tail) {
  size_t n = wcslen(name), t = wcslen(tail);
  // The length test comes first, as the subtraction would wrap for a name shorter than the tail.
  return n >= t && _wcsicmp(name + n - t, tail) == 0;
}

}  // namespace

CUnknown* WINAPI CTimeShiftSink::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT hr = S_OK;
  return FinishCreate(new (std::nothrow) CTimeShiftSink(outer, &hr), hr, phr);
}

CTimeShiftSink::CTimeShiftSink(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(L"Time Shift Sink", outer, &m_Lock, CLSID_TolvaneWorksTimeShiftSink, phr) {
  // In the order the tuner graph connects them: analyzer, demultiplexer audio, text source.
  m_pPins[0] = new (std::nothrow) CTimeShiftSinkPin(this, &m_Lock, phr, L"Video", CTimeShiftSinkPin::kVideo);
  m_pPins[1] = new (std::nothrow) CTimeShiftSinkPin(this, &m_Lock, phr, L"Audio", CTimeShiftSinkPin::kAudio);
  m_pPins[2] = new (std::nothrow) CTimeShiftSinkPin(this, &m_Lock, phr, L"Text", CTimeShiftSinkPin::kText);
  m_pWriter = new (std::nothrow) CTimeShiftWriter(this);
  if ((!m_pPins[0] || !m_pPins[1] || !m_pPins[2] || !m_pWriter) && phr) *phr = E_OUTOFMEMORY;
}

CTimeShiftSink::~CTimeShiftSink() {
  // The writer goes first: its destructor waits for its thread, which still reports failures
  // through this filter.
  delete m_pWriter;
  for (CTimeShiftSinkPin* pin : m_pPins) delete pin;
}

STDMETHODIMP CTimeShiftSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTimeShiftSink::GetPin(int n) { return n >= 0 && n < 3 ? m_pPins[n] : nullptr; }

STDMETHODIMP CTimeShiftSink::Pause() {
  CAutoLock lock(&m_Lock);
  // Read before the base call changes the state. Only the step from stopped starts the writer;
  // going from running to paused leaves it alone.
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (SUCCEEDED(hr) && starting) {
    HRESULT started = m_pWriter->Start();
    if (FAILED(started)) {
      // Without a writer thread the filter must not stay paused, so the state is rolled back and
      // the writer's error returned.
      CBaseFilter::Stop();
      return started;
    }
  }
  return hr;
}

// The pins stop first (a Receive on its way finishes), then the writer writes what is queued.
STDMETHODIMP CTimeShiftSink::Stop() {
  CAutoLock lock(&m_Lock);
  HRESULT hr = CBaseFilter::Stop();
  m_pWriter->Stop();
  return hr;
}

STDMETHODIMP CTimeShiftSink::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) {
  if (!name) return E_POINTER;
  // The bounded length check stops at MAX_PATH: 259 characters pass, 260 are refused.
  if (wcsnlen(name, MAX_PATH) >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  if (!name[0]) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  if (EndsWith(name, L".lst")) return m_pWriter->SetListName(name);
  // Only the last part is compared, ignoring case, so the folder does not matter. Any name that
  // gets past this test is opened as a recording, whatever its extension.
  if (_wcsicmp(FilePart(name), L"dummy.mpg") == 0) {
    m_pWriter->StopRecording();
    return S_OK;
  }
  return m_pWriter->StartRecording(name);
}

STDMETHODIMP CTimeShiftSink::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* pmt) {
  if (!name) return E_POINTER;
  // The list name is reported even while a recording runs. It is a copy taken under the writer's
  // lock, so a concurrent SetFileName cannot change it here.
  std::wstring list = m_pWriter->ListName();
  *name = nullptr;
  if (pmt) ZeroMemory(pmt, sizeof *pmt);
  // With no list set, the call succeeds and the name stays null.
  if (list.empty()) return S_OK;
  // The terminator is counted in: 10 characters take 22 bytes. The caller frees the block with
  // CoTaskMemFree.
  size_t bytes = (list.size() + 1) * sizeof(wchar_t);
  *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*name) return E_OUTOFMEMORY;
  memcpy(*name, list.c_str(), bytes);
  return S_OK;
}

// Takes 100 ns units, which the writer turns into 27 MHz ticks: 10,000,000 (a second) becomes
// 27,000,000.
void CTimeShiftSink::SetSegmentDuration(REFERENCE_TIME duration) { m_pWriter->SetSegmentDuration(duration); }
