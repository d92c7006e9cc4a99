#pragma once
#include <windows.h>
#include <strmif.h>

#include <deque>
#include <vector>

#include "dshow/crit_sec.h"

// Hands samples and stream events to a downstream input pin, either on the caller's thread
// or through a thread of its own. The queue owns every sample reference it is given, also
// when it refuses the sample. End of stream and new segments keep their place among the
// samples; BeginFlush drops and releases what is queued at once.
class COutputQueue : public CCritSec {
 public:
  static constexpr LONG kDefaultListSize = 10;

  // pin: the downstream input pin. autoMode: use a thread only when the pin says its
  // Receive can block; otherwise queued says whether to use one. batchSize samples go
  // down in one ReceiveMultiple; batchExact waits for a full batch (until an event or
  // SendAnyway). listSize is a hint for batching, never a bound that blocks the caller.
  COutputQueue(IPin* pin, HRESULT* phr, BOOL autoMode = TRUE, BOOL queued = TRUE, LONG batchSize = 1,
               BOOL batchExact = FALSE, LONG listSize = kDefaultListSize, DWORD priority = THREAD_PRIORITY_NORMAL,
               bool flushingOpt = false);
  ~COutputQueue();
  COutputQueue(const COutputQueue&) = delete;
  COutputQueue& operator=(const COutputQueue&) = delete;

  HRESULT Receive(IMediaSample* sample);
  HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed);
  void EOS();
  void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  void BeginFlush();
  void EndFlush();
  // Sends a partial exact batch now.
  void SendAnyway();
  // Forgets a downstream failure so samples flow again.
  void Reset();
  BOOL IsIdle();
  BOOL IsQueued() const { return m_hThread != nullptr; }
  DWORD ThreadId() const { return m_dwThreadId; }

 private:
  enum EntryKind { kSample, kEndOfStream, kNewSegment };
  struct Entry {
    EntryKind kind;
    IMediaSample* sample;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
  };

  static unsigned __stdcall InitialThreadProc(void* self);
  void ThreadProc();
  // Delivers samples downstream and releases them; remembers a result other than S_OK.
  void SendBatch(IMediaSample** samples, long count);
  void FlushSyncBatch();
  void DeliverOnCaller(std::vector<IMediaSample*>& samples);

  IPin* m_pPin = nullptr;               // one reference
  IMemInputPin* m_pInputPin = nullptr;  // one reference
  LONG m_lBatchSize;
  BOOL m_bBatchExact;
  LONG m_lListSize;
  bool m_bFlushingOpt;
  BOOL m_bFlushing = FALSE;
  BOOL m_bSendAnyway = FALSE;
  BOOL m_bTerminate = FALSE;
  BOOL m_bBusy = FALSE;
  HRESULT m_hr = S_OK;  // the first refusal downstream; further samples are dropped
  std::deque<Entry> m_List;
  std::vector<IMediaSample*> m_Batch;  // the caller-thread mode's partial batch
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_evWork = nullptr;  // auto-reset: something was queued
  HANDLE m_evIdle = nullptr;  // manual-reset: the thread is not delivering
};
