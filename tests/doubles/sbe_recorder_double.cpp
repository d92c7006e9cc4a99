/*
 * Copies the samples its sink pushes to it into a file of its own. Start opens the file with the
 * sink's current stream types and then joins the sink's recorder list, after which Write is called
 * for each sample; Stop leaves the list and closes the file. A recorder serves for one recording,
 * and m_Result keeps how it went.
 */
#include "tests/doubles/sbe_recorder_double.h"

#include "tests/doubles/sbe_sink_double.h"

CSbeRecorderDouble::CSbeRecorderDouble(CSbeSinkDouble* sink, const wchar_t* fileName, DWORD)
    : CUnknown(TEXT("stream buffer recorder double"), nullptr), m_pSink(sink), m_FileName(fileName) {
  m_pSink->AddRef();
}

CSbeRecorderDouble::~CSbeRecorderDouble() {
  // RemoveRecorder waits for the sink's write lock, so no Write is running when the file closes.
  // The sink is released last because it is still needed here.
  m_pSink->RemoveRecorder(this);
  m_File.Close();
  m_pSink->Release();
}

STDMETHODIMP CSbeRecorderDouble::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IStreamBufferRecordControl) return GetInterface(static_cast<IStreamBufferRecordControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSbeRecorderDouble::Start(REFERENCE_TIME* start) {
  if (m_Started) return E_UNEXPECTED;
  if (start) *start = 0;
  m_Result = m_File.Open(m_FileName.c_str(), m_pSink->StreamTypes());
  // m_Started is still false, so Start may be tried again.
  if (FAILED(m_Result)) return m_Result;
  m_Started = true;
  m_pSink->AddRecorder(this);
  return S_OK;
}

STDMETHODIMP CSbeRecorderDouble::Stop(REFERENCE_TIME) {
  if (!m_Started || m_Stopped) return E_UNEXPECTED;
  m_pSink->RemoveRecorder(this);
  m_File.Close();
  m_Stopped = true;
  return S_OK;
}

STDMETHODIMP CSbeRecorderDouble::GetRecordingStatus(HRESULT* result, BOOL* started, BOOL* stopped) {
  if (result) *result = m_Result;
  if (started) *started = m_Started;
  if (stopped) *stopped = m_Stopped;
  return S_OK;
}

void CSbeRecorderDouble::Write(DWORD stream, DWORD flags, REFERENCE_TIME start, REFERENCE_TIME stop, const BYTE* data,
                               DWORD length) {
  HRESULT hr = m_File.Append(stream, flags, start, stop, data, length);
  // The first failure sticks; later writes cannot hide it.
  if (FAILED(hr) && SUCCEEDED(m_Result)) m_Result = hr;
}
