// Stands in for the application's demultiplexer where the network provider meets it: a filter
// with IMpeg2Demultiplexer whose output pins answer IMPEG2PIDMap. When its input pin connects it
// registers with the graph's network provider (the first filter of the graph that answers
// IBDA_NetworkProvider); it unregisters when that connection breaks. Every call on it is logged
// in order ("CreateOutputPin 1", "2.MapPID 49 1", "DeleteOutputPin 3", ...).
#pragma once

#include <windows.h>
#include <bdaiface.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/base_input_pin.h"
#include "dshow/base_output_pin.h"
#include "tests/doubles/device_registration.h"
#include "tests/doubles/pid_map_list.h"

struct LoggingDemuxShared {
  CCritSec lock;
  std::vector<std::string> log;
  std::atomic<int> livePins{0};  // output pins not yet destroyed, deleted ones still referenced included
  std::atomic<LONGLONG> received{0};
  void Add(const std::string& line);
};
using LoggingDemuxSharedPtr = std::shared_ptr<LoggingDemuxShared>;

class CLoggingDemux;

// A pin counts its own references: one the demultiplexer holds while the pin is listed, and
// those of whoever keeps its PID map.
class CLoggingDemuxPin : public CBaseOutputPin, public IMPEG2PIDMap {
 public:
  CLoggingDemuxPin(CLoggingDemux* filter, CCritSec* lock, const std::wstring& name, const AM_MEDIA_TYPE& type,
                   LoggingDemuxSharedPtr shared, HRESULT* phr);
  ~CLoggingDemuxPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  STDMETHODIMP MapPID(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) override;
  STDMETHODIMP UnmapPID(ULONG count, ULONG* pids) override;
  STDMETHODIMP EnumPIDMap(IEnumPIDMap** entries) override;

  const std::wstring& PinName() const { return m_Name; }
  const CMediaType& Type() const { return m_Type; }
  std::vector<PID_MAP> Mapped() { return m_Map.Mapped(); }
  void SetType(const AM_MEDIA_TYPE& type) { m_Type = type; }

 private:
  std::wstring m_Name;
  std::string m_LogName;
  CMediaType m_Type;
  LoggingDemuxSharedPtr m_Shared;
  CPidMapList m_Map;
  volatile LONG m_Refs = 0;
};

class CLoggingDemuxInput : public CBaseInputPin {
 public:
  CLoggingDemuxInput(CLoggingDemux* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  STDMETHODIMP Receive(IMediaSample* sample) override;

 private:
  CLoggingDemux* m_pDemux;
};

class CLoggingDemux : public CBaseFilter, public IMpeg2Demultiplexer {
 public:
  static CLoggingDemux* Create();  // with one reference
  ~CLoggingDemux() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // IMpeg2Demultiplexer
  STDMETHODIMP CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) override;
  STDMETHODIMP SetOutputPinMediaType(LPWSTR name, AM_MEDIA_TYPE* type) override;
  STDMETHODIMP DeleteOutputPin(LPWSTR name) override;

  // The registration with the graph's network provider; what it answered is logged as
  // "Registered <context>".
  void RegisterWithProvider();
  void UnregisterFromProvider();

  std::vector<std::string> Log();
  void ClearLog();
  int LivePins() const { return m_Shared->livePins; }
  LONGLONG Received() const { return m_Shared->received; }
  // A listed output pin (not referenced), or null.
  CLoggingDemuxPin* Pin(const wchar_t* name);
  const LoggingDemuxSharedPtr& Shared() const { return m_Shared; }

 private:
  CLoggingDemux();
  CCritSec m_Lock;
  LoggingDemuxSharedPtr m_Shared;
  CLoggingDemuxInput m_Input;
  std::vector<CLoggingDemuxPin*> m_Outputs;  // one reference each
  CDeviceRegistration m_Registration;
};
