#pragma once

#include "dshow/base_output_pin.h"
#include "dshow/output_queue.h"

// An output pin that delivers through its own output queue, made by Active and deleted by
// Inactive. With no queue, deliveries are dropped quietly.
//
// A delivery may still be on its way into the queue (a Receive past its checks on the
// upstream thread) when the filter stops, so Inactive stops in order: it marks the pin as
// stopping (new deliveries are dropped), decommits the allocator (a delivery waiting for a
// buffer wakes), waits for the deliveries in flight to leave the queue, and only then deletes
// it. A filter gets this without any Stop of its own.
class CQueuedOutputPin : public CBaseOutputPin {
 public:
  CQueuedOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  ~CQueuedOutputPin() override;

  // Active makes the queue as GetQueueSettings says and commits the allocator; a commit that
  // fails is reported and the queue goes again. Unconnected: nothing. Inactive deletes the queue
  // whatever the decommit answered, and answers that.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The queue owns the reference it is given.
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  bool HasQueue();
  // Entries the queue's list holds without allocating; 0 without a queue.
  size_t QueueListCapacity();

 protected:
  // How Active makes the queue (see COutputQueue). The defaults: a thread only when the peer's
  // Receive can block, batches of 1, a list of 10 entries, normal priority.
  struct QueueSettings {
    BOOL autoMode = TRUE;
    BOOL queued = FALSE;  // with autoMode off: whether the queue has a thread
    LONG batchSize = 1;
    BOOL batchExact = FALSE;
    LONG listSize = COutputQueue::kDefaultListSize;
    DWORD priority = THREAD_PRIORITY_NORMAL;
  };
  // Asked by each Active of a connected pin, with the connection's media type set.
  virtual QueueSettings GetQueueSettings() { return {}; }

  // For a derived pin's own deliveries: enters the queue for one call, null when there is none
  // or the pin is stopping; every queue it returns is left again with LeaveQueue.
  COutputQueue* EnterQueue();
  void LeaveQueue();
  // Waits for the calls inside the queue and deletes it; a destructor that lets go of what
  // deliveries use calls it first.
  void DeleteQueue();

 private:
  CCritSec m_QueueLock;  // the queue pointer, the flag and the count below
  COutputQueue* m_pOutputQueue = nullptr;
  bool m_bStopping = false;
  LONG m_cInFlight = 0;               // calls inside the queue right now
  HANDLE m_evNoneInFlight = nullptr;  // manual-reset: set when the count falls to 0 while stopping
};
