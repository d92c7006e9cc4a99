#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "dshow/crit_sec.h"

// Hands samples and stream events to a downstream input pin, either on the caller's thread
// or through a thread of its own. The queue owns every sample reference it is given, also
// when it refuses the sample. End of stream and new segments keep their place among the
// samples; BeginFlush drops and releases what is queued at once, and samples handed in while
// flushing are refused (S_FALSE) and released at once.
class COutputQueue : public CCritSec {
 public:
  static constexpr LONG kDefaultListSize = 10;

  // pin: the downstream input pin. autoMode: use a thread only when the pin says its
  // Receive can block; otherwise queued says whether to use one. batchSize samples go
  // down in one ReceiveMultiple; batchExact waits for a full batch (until an event or
  // SendAnyway). listSize entries of the thread's list are allocated up front, so a queue
  // that stays within it never allocates while streaming; it grows beyond that rather than
  // block the caller.
  COutputQueue(IPin* pin, HRESULT* phr, BOOL autoMode = TRUE, BOOL queued = TRUE, LONG batchSize = 1,
               BOOL batchExact = FALSE, LONG listSize = kDefaultListSize, DWORD priority = THREAD_PRIORITY_NORMAL);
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
  // Entries the thread's list holds without allocating.
  size_t ListCapacity();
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

  // The thread's list: a ring over storage that grows only when it is full.
  class EntryRing {
   public:
    void Reserve(size_t capacity) { m_Slots.resize(capacity > 0 ? capacity : 1); }
    size_t Size() const { return m_Count; }
    size_t Capacity() const { return m_Slots.size(); }
    bool Empty() const { return m_Count == 0; }
    Entry& operator[](size_t i) { return m_Slots[(m_Head + i) % m_Slots.size()]; }
    Entry& Front() { return m_Slots[m_Head]; }
    void PushBack(const Entry& e);
    void PopFront();
    void Clear() {
      m_Head = 0;
      m_Count = 0;
    }

   private:
    std::vector<Entry> m_Slots;
    size_t m_Head = 0;
    size_t m_Count = 0;
  };

  static unsigned __stdcall InitialThreadProc(void* self);
  void ThreadProc();
  // Delivers samples downstream and releases them; remembers a result other than S_OK.
  void SendBatch(IMediaSample** samples, long count);
  void FlushSyncBatch();
  void DeliverOnCaller(std::vector<IMediaSample*>& samples);
  // Sets the work event if the thread may be waiting for it; called under the lock.
  void WakeThread();

  IPin* m_pPin = nullptr;               // one reference
  IMemInputPin* m_pInputPin = nullptr;  // one reference
  LONG m_lBatchSize;
  BOOL m_bBatchExact;
  BOOL m_bFlushing = FALSE;
  BOOL m_bSendAnyway = FALSE;
  BOOL m_bTerminate = FALSE;
  BOOL m_bBusy = FALSE;           // the thread took work and has not yet found the list empty
  BOOL m_bWorkSignalled = FALSE;  // the work event is set and the thread has not yet woken for it
  BOOL m_bIdleWanted = FALSE;     // EndFlush waits for the idle event
  HRESULT m_hr = S_OK;            // the first refusal downstream; further samples are dropped
  EntryRing m_List;
  std::vector<IMediaSample*> m_Batch;  // the caller-thread mode's partial batch
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_evWork = nullptr;  // auto-reset: something was queued
  HANDLE m_evIdle = nullptr;  // manual-reset: set when the thread stops delivering while EndFlush waits
};
