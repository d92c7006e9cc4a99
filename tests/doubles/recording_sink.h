#pragma once
#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "dshow/base_filter.h"
#include "dshow/rendered_input_pin.h"
#include "tests/doubles/lifetime_flag.h"

// What the sink saw, in arrival order.
struct SinkEvent {
  enum Kind { Sample, EndOfStream, BeginFlush, EndFlush, NewSegment };
  Kind kind = Sample;
  std::vector<BYTE> bytes;
  bool hasTime = false;
  bool hasStop = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  DWORD sampleFlags = 0;  // AM_SAMPLE_* as the sample reported them
  DWORD typeSpecificFlags = 0;
  bool syncPoint = false;
  bool discontinuity = false;
  DWORD threadId = 0;
  double rate = 0;  // NewSegment
};

struct RecordingSinkConfig {
  bool receiveCanBlock = false;
  // false: GetAllocator fails, so the upstream pin must use its own allocator.
  bool offerAllocator = true;
  // Non-zero: asked for through GetAllocatorRequirements (a small allocator).
  long wantBuffers = 0;
  long wantBufferSize = 0;
  // Types: the sink accepts any type unless acceptOnly is set; refuse wins.
  std::vector<CMediaType> acceptOnly;
  std::vector<CMediaType> refuse;
  // Offered through EnumMediaTypes, in this order.
  std::vector<CMediaType> preferred;
  // Receive waits until ReleaseReceive or a flush.
  bool blockReceive = false;
  DWORD receiveDelayMs = 0;
  // Keep a reference on every sample until ReleaseHeldSamples, so upstream runs dry.
  bool holdSamples = false;
};

class CRecordingSink;

class CRecordingSinkPin : public CRenderedInputPin {
 public:
  CRecordingSinkPin(CRecordingSink* sink, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveCanBlock() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT Inactive() override;

 private:
  CRecordingSink* m_pSink;
};

// A renderer that keeps everything it receives.
class CRecordingSink : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The graph counts renderers by this flag to know when every stream has ended.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  static CRecordingSink* Create(const RecordingSinkConfig& config = {}, LifetimeFlagPtr flag = nullptr);
  ~CRecordingSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

  CRecordingSinkPin* InputPin() { return &m_Pin; }
  IBaseFilter* Filter() { return this; }

  std::vector<SinkEvent> Events();
  std::vector<SinkEvent> Samples();
  size_t SampleCount();
  size_t CountOf(SinkEvent::Kind kind);
  bool WaitForSamples(size_t count, DWORD timeoutMs = 5000);
  bool WaitForEndOfStream(DWORD timeoutMs = 5000);
  void Clear();
  // Lets every blocked Receive go on (and later ones pass).
  void ReleaseReceive();
  void ReleaseHeldSamples();
  size_t HeldSamples();
  // Number of Receive calls waiting right now.
  LONG BlockedReceives() const { return m_lBlocked; }

  RecordingSinkConfig& Config() { return m_Config; }
  IMemAllocator* NotifiedAllocator() { return m_Pin.Allocator(); }
  IMemAllocator* OwnAllocator() const { return m_pOwnAllocator; }
  bool NotifiedReadOnly() { return m_Pin.IsReadOnly() != FALSE; }

 private:
  friend class CRecordingSinkPin;
  CRecordingSink(const RecordingSinkConfig& config, LifetimeFlagPtr flag, HRESULT* phr);
  void Record(SinkEvent event);

  CCritSec m_Lock;      // filter lock
  CCritSec m_DataLock;  // the recorded events
  RecordingSinkConfig m_Config;
  CRecordingSinkPin m_Pin;
  std::vector<SinkEvent> m_Events;
  std::vector<IMediaSample*> m_Held;
  HANDLE m_hRelease;   // manual-reset: blocked receives may go on
  HANDLE m_hFlushing;  // manual-reset: set while flushing
  volatile LONG m_lBlocked = 0;
  IMemAllocator* m_pOwnAllocator = nullptr;  // the one GetAllocator handed out (not referenced)
  LifetimeFlagPtr m_Flag;
};
