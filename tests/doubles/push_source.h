#pragma once
#include <windows.h>
#include <strmif.h>

#include <memory>
#include <string>
#include <vector>

#include "dshow/output_queue.h"
#include "dshow/source.h"
#include "dshow/source_seeking.h"
#include "dshow/source_seeking_forwarder.h"
#include "dshow/source_stream.h"
#include "tests/doubles/lifetime_flag.h"

struct PushSourceConfig {
  CMediaType type;                     // the one type the pin offers
  std::vector<CMediaType> alsoAccept;  // further types the pin takes when the peer proposes them
  std::vector<BYTE> data;              // cut into samples of sampleSize bytes (the last may be shorter)
  long sampleSize = 188 * 7;
  long bufferCount = 4;                    // asked of the allocator
  bool timed = true;                       // stamp start/stop times
  REFERENCE_TIME sampleDuration = 400000;  // 40 ms
  bool loop = false;                       // start over at the end instead of ending the stream
  long maxSamples = -1;                    // end the stream after this many (with loop)
  bool setTypeSpecificFlags = false;
  DWORD typeSpecificFlags = 0;  // e.g. a PID, through IMediaSample2
  bool useQueue = false;        // deliver through a COutputQueue in auto mode
  bool discontinuityFirst = true;
  bool seekable = false;   // the pin answers IMediaSeeking (media time, over the data's duration)
  DWORD startDelayMs = 0;  // the worker waits this long before its first sample
};

class CPushSource;

// Seeking of the push source: a new start restarts the stream at the sample holding it.
class CPushSourceSeeking : public CSourceSeeking {
 public:
  CPushSourceSeeking(CPushSource* source, LPUNKNOWN outer, HRESULT* phr);
  void SetDuration(REFERENCE_TIME duration);
  LONG StartChanges() const { return m_lStartChanges; }
  // Questions about where the stream is (GetPositions, GetStopPosition, GetRate).
  LONG PositionQueries() const { return m_lPositionQueries; }

  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetRate(double* rate) override;

 protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return m_dRateSeeking == 1.0 ? S_OK : E_NOTIMPL; }

 private:
  CCritSec m_SeekLock;
  CPushSource* m_pSource;
  volatile LONG m_lStartChanges = 0;
  volatile LONG m_lPositionQueries = 0;
};

// The pin answers IMediaSeeking (when seekable) through the layer's forwarder.
class CPushSourcePin : public CSourceStream, public CSourceSeekingForwarder {
 public:
  CPushSourcePin(CPushSource* filter, HRESULT* phr);
  ~CPushSourcePin() override;

  DECLARE_IUNKNOWN
  HRESULT GetMediaType(CMediaType* pmt) override;
  using CSourceStream::GetMediaType;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CPushSourceSeeking* Seeking() { return &m_Seeking; }

  DWORD WorkerThreadId() const { return m_dwWorkerThread; }
  DWORD QueueThreadId() const { return m_pQueue ? m_pQueue->ThreadId() : m_dwLastQueueThread; }
  bool QueueWasThreaded() const { return m_bQueueThreaded; }
  LONG Delivered() const { return m_lDelivered; }
  void Rewind();
  void SetFirstSample(long index) { m_lFirstIndex = index; }

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override;

 private:
  CPushSource* m_pSource;
  COutputQueue* m_pQueue = nullptr;
  DWORD m_dwLastQueueThread = 0;
  bool m_bQueueThreaded = false;
  DWORD m_dwWorkerThread = 0;
  size_t m_lPosition = 0;
  long m_lIndex = 0;
  long m_lFirstIndex = 0;  // where a seek put the start
  volatile LONG m_lDelivered = 0;
  CPushSourceSeeking m_Seeking;
};

// A source that pushes a byte buffer (or a file) as samples of a given type, size and timing.
class CPushSource : public CSource {
 public:
  static CPushSource* Create(const PushSourceConfig& config, LifetimeFlagPtr flag = nullptr);
  static bool LoadFile(const wchar_t* path, std::vector<BYTE>* data);
  ~CPushSource() override;

  IBaseFilter* Filter() { return this; }
  CPushSourcePin* OutputPin() { return m_pPin; }
  PushSourceConfig& Config() { return m_Config; }

  // Flushes downstream while streaming and starts again from the beginning, as a seek does.
  HRESULT FlushAndRestart();
  // Moves the start to the sample holding this media time (and restarts when active).
  HRESULT SeekTo(REFERENCE_TIME start);

 private:
  CPushSource(const PushSourceConfig& config, LifetimeFlagPtr flag, HRESULT* phr);

  PushSourceConfig m_Config;
  CPushSourcePin* m_pPin = nullptr;
  LifetimeFlagPtr m_Flag;
};
