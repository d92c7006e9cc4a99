// The application's MPEG-2 demultiplexer filter: one input pin ("MPEG-2 Stream") and any number
// of named output pins that callers create and map through IMpeg2Demultiplexer and the pins'
// PID and stream-id map interfaces. The stream work is the controller's and the push clock's.
//
// Locks, always in this order: the filter lock (state, pin table, mapping calls), the receive
// lock (sample processing against stream-type, mapping and persistence changes), the controller
// lock, then a map, content-manager or clock lock. The network-provider registration takes no
// filter lock: the provider's tunes take its own lock and then ours.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "demux/controller.h"
#include "demux/demux_filter_link.h"
#include "demux/demux_seeking_state.h"
#include "demux/demux_stats.h"
#include "demux/program_stream_analyzer.h"
#include "demux/push_clock.h"
#include "demux/win/demux_guids.h"
#include "demux/win/network_provider_registration.h"
#include "demux/win/push_reference_clock.h"
#include "demux/win/registry_stream_key.h"
#include "demux/win/shared_filter_lock.h"
#include "dshow/base_filter.h"
#include "dshow/media_type.h"
#include "dshow/persist_stream.h"

class CMPEG2DemuxInputPin;
class CMPEG2DemuxOutputPin;
class CDShowMPEG2Demux;

class CMPEG2Demultiplexer : public CBaseFilter, public CPersistStream, public IAMFilterMiscFlags, public CIDemuxFilter {
 public:
  // A named output pin in the filter's table.
  struct PinRecord {
    CMPEG2DemuxOutputPin* pin;  // one reference
    volatile LONG refs;
    DWORD kind;  // 1: output pin
    WCHAR* name;
    void AddRef() { InterlockedIncrement(&refs); }
    void Release();
  };

  static constexpr DWORD kOutputPin = 1;
  static constexpr LONG kBufferSize = 8192;
  static constexpr LONG kBufferCount = 512;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CMPEG2Demultiplexer() override;
  // Filters alive in the process (a released graph must leave none behind).
  static LONG Instances() { return s_instances; }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IBaseFilter / IMediaFilter
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // IAMFilterMiscFlags
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

  // The operations of the pins, the tear-off and persistence.
  HRESULT CreatePin(LPCWSTR name, DWORD kind, const AM_MEDIA_TYPE* type, LONG batchSize, BOOL exactBatch,
                    LONG bufferSize, LONG bufferCount, PinRecord** record);
  HRESULT FindPinRecord(LPCWSTR name, PinRecord** record, int* index);
  HRESULT DeleteOutputPin(LPCWSTR name);
  HRESULT DeleteAllOutputPins();
  HRESULT SetOutputPinMediaType(LPCWSTR name, const AM_MEDIA_TYPE* type);
  HRESULT MapToPin(ULONG count, const ULONG* ids, LPCWSTR name, DWORD internalType, ULONG mask, const BYTE* extra);
  HRESULT UnmapFromPin(ULONG count, const ULONG* ids, LPCWSTR name, ULONG mask);
  HRESULT SetStreamType(DWORD type);
  DWORD GetStreamType();
  bool IsPullMode();
  bool SupportsPullMode(IPin* upstream);
  HRESULT ResetController();
  HRESULT AnalyzeProgramStream(IAsyncReader* reader);
  HRESULT TearDownPullMode();
  void SetStride(DWORD prefix, DWORD trailer);
  void SetPlaybackRate(double rate);
  bool IsPrimaryPin(CMPEG2DemuxOutputPin* pin);
  HRESULT ProcessInputSample(IMediaSample* sample);
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverEndOfStream();

  // CIDemuxFilter
  void OnInputDiscontinuity() override;
  void LockReceive() override { m_ReceiveLock.Lock(); }
  void UnlockReceive() override { m_ReceiveLock.Unlock(); }
  void SetByteLength(int64_t bytes) override { m_pSeekingState->SetByteLength(bytes); }
  void SetDuration(int64_t duration) override { m_pSeekingState->SetDuration(duration); }
  CICopyProtectionTargets* CreateCopyProtectionTargets() override;
  CIAnalyzerPins* AnalyzerPins() override { return &m_AnalyzerPins; }

  CCritSec* ReceiveLock() { return &m_ReceiveLock; }
  CMPEG2Controller* Controller() const { return m_pController; }
  CMPEG2PushClock* PushClock() const { return m_pPushClock; }
  bool ClockExposed() const { return m_bClock && m_pPushClock && m_pRefClock; }
  NetworkProviderRegistration* Registration() const { return m_pRegistration; }
  DemuxSeekingState* SeekingState() const { return m_pSeekingState; }
  SharedFilterLock* SeekingLock() const { return m_pSeekingLock; }
  DemuxStats* Stats() const { return m_pStats; }
  CMPEG2DemuxInputPin* InputPin();
  // Output pins in table order, each with a reference (for the caller to release).
  std::vector<CMPEG2DemuxOutputPin*> OutputPins();
  IReferenceClock* OwnClock();

 protected:
  // Persistence.
  HRESULT WriteToStream(IStream* stream) override;
  HRESULT ReadFromStream(IStream* stream) override;
  int SizeMax() override;

 private:
  friend class CDShowMPEG2Demux;
  CMPEG2Demultiplexer(LPUNKNOWN outer, HRESULT* phr);
  CMPEG2DemuxInputPin* CreateInputPin();
  HRESULT InitStream(DWORD type);
  void SortTable();
  HRESULT Reconnect(CMPEG2DemuxOutputPin* pin, IPin* peer, const AM_MEDIA_TYPE* type);
  HRESULT MapStreams(ULONG count, const ULONG* ids, ULONG mask, CMPEG2DemuxOutputPin* pin, DWORD type,
                     const BYTE* extra, bool map);
  void ActivateOutputs(std::vector<CMPEG2DemuxOutputPin*>& done, HRESULT* result);
  HRESULT WritePinRecord(IStream* stream, PinRecord* record);
  HRESULT WritePinPidMap(IStream* stream, CMPEG2DemuxOutputPin* pin);
  HRESULT WritePinStreamIdMap(IStream* stream, CMPEG2DemuxOutputPin* pin);
  HRESULT ReadPinRecord(IStream* stream, PinRecord** record);
  HRESULT ReadPinPidMap(IStream* stream, PinRecord* record);
  HRESULT ReadPinStreamIdMap(IStream* stream, PinRecord* record);

  // The program-stream analysis makes its pins through the filter's own operations.
  class AnalyzerPinMaker : public CIAnalyzerPins {
   public:
    explicit AnalyzerPinMaker(CMPEG2Demultiplexer* filter) : filter_(filter) {}
    HRESULT CreateMappedPin(const PsStreamFormat& format, uint32_t streamId) override;

   private:
    CMPEG2Demultiplexer* filter_;
  };

  SharedFilterLock* m_pFilterLock;
  AnalyzerPinMaker m_AnalyzerPins{this};
  CMPEG2DemuxInputPin* m_pInputPin = nullptr;
  CDShowMPEG2Demux* m_pTearOff = nullptr;
  std::vector<PinRecord*> m_Pins;  // sorted by name, case-insensitive
  CCritSec m_PinTableLock;         // taken only to read the count
  DemuxStats* m_pStats = nullptr;
  CRegistryStreamKey m_StreamKey;
  CMPEG2PushClock* m_pPushClock = nullptr;
  CPushReferenceClock* m_pRefClock = nullptr;
  bool m_bClock = false;
  bool m_bOwnClockHeld = false;  // m_pClock is our own clock, held without a reference
  CCritSec m_ReceiveLock;
  CMPEG2Controller* m_pController = nullptr;
  DemuxSeekingState* m_pSeekingState = nullptr;
  SharedFilterLock* m_pSeekingLock = nullptr;
  NetworkProviderRegistration* m_pRegistration = nullptr;
  static volatile LONG s_instances;
};
