// The recorder a stream buffer sink double makes: between Start and Stop it writes what the
// sink receives into its own file, in the format the source double plays.
#pragma once

#include <string>

#include "dshow/sdk/stream_buffer.h"
#include "dshow/unknown.h"
#include "tests/doubles/sbe_stream_file.h"

class CSbeSinkDouble;

class CSbeRecorderDouble : public CUnknown, public IStreamBufferRecordControl {
 public:
  // Holds a reference on the sink.
  CSbeRecorderDouble(CSbeSinkDouble* sink, const wchar_t* fileName, DWORD recordType);
  ~CSbeRecorderDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IStreamBufferRecordControl
  STDMETHODIMP Start(REFERENCE_TIME* start) override;
  STDMETHODIMP Stop(REFERENCE_TIME stop) override;
  STDMETHODIMP GetRecordingStatus(HRESULT* result, BOOL* started, BOOL* stopped) override;

  // Called by the sink under its write lock.
  void Write(DWORD stream, DWORD flags, REFERENCE_TIME start, REFERENCE_TIME stop, const BYTE* data, DWORD length);

 private:
  CSbeSinkDouble* m_pSink;
  std::wstring m_FileName;
  sbe::Writer m_File;
  HRESULT m_Result = S_OK;
  bool m_Started = false, m_Stopped = false;
};
