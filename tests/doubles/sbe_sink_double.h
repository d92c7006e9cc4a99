// Stands in for the stream buffer engine's sink (CLSID_StreamBufferSink): one input pin per
// connected stream (a spare one is always offered), any media type. LockProfile creates the
// stub file and writes every sample received into it; CreateRecorder makes a recorder that
// copies the samples into a recording of its own between Start and Stop (and, as the engine,
// refuses a recording file that exists with HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)). Its counts
// (IPlatformDoubleStats) are the samples written and the ends of stream taken, so a test knows
// when a finite stream is wholly written.
#pragma once

#include <vector>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/sdk/stream_buffer.h"
#include "tests/doubles/platform_doubles.h"
#include "tests/doubles/sbe_stream_file.h"

class CSbeSinkDouble;
class CSbeRecorderDouble;

class CSbeSinkInputPin : public CBaseInputPin {
 public:
  CSbeSinkInputPin(CSbeSinkDouble* filter, HRESULT* phr, LPCWSTR name, DWORD index);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  DWORD Index() const { return m_Index; }

 private:
  CSbeSinkDouble* m_pSink;
  DWORD m_Index;
};

class CSbeSinkDouble : public CBaseFilter,
                       public IStreamBufferSink,
                       public IStreamBufferInitialize,
                       public IPlatformDoubleStats {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CSbeSinkDouble() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IStreamBufferSink
  STDMETHODIMP LockProfile(LPCWSTR bufferFile) override;
  STDMETHODIMP CreateRecorder(LPCWSTR fileName, DWORD recordType, IUnknown** recorder) override;
  STDMETHODIMP IsProfileLocked() override;
  // IStreamBufferInitialize
  STDMETHODIMP SetHKEY(HKEY root) override;
  STDMETHODIMP SetSIDs(DWORD, PSID*) override { return S_OK; }
  // IPlatformDoubleStats: samples written, ends of stream taken.
  STDMETHODIMP GetCounts(LONG* received, LONG* delivered) override;

  // The connected streams' types, in pin order.
  std::vector<CMediaType> StreamTypes();
  void AddRecorder(CSbeRecorderDouble* recorder);
  void RemoveRecorder(CSbeRecorderDouble* recorder);
  void OnPinConnected();
  HRESULT Write(DWORD stream, IMediaSample* sample, const AM_SAMPLE2_PROPERTIES& props);
  void OnEndOfStream() { InterlockedIncrement(&m_lEnded); }

 private:
  CSbeSinkDouble(LPUNKNOWN outer, HRESULT* phr);

  CCritSec m_FilterLock;
  CCritSec m_WriteLock;  // the file and the recorder list
  std::vector<CSbeSinkInputPin*> m_Pins;
  sbe::Writer m_Buffer;
  std::vector<CSbeRecorderDouble*> m_Recorders;  // not referenced: each removes itself
  bool m_HasKey = false;
  volatile LONG m_lWritten = 0, m_lEnded = 0;
};
