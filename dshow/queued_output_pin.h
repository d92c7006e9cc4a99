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

  // Active makes the queue (batch size 1, normal priority, list size 10; a thread only when the
  // peer's Receive can block) and commits the allocator; a commit that fails is reported and
  // the queue goes again. Unconnected: nothing.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The queue owns the reference it is given.
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  bool HasQueue();

 private:
  // Enters the queue for one call: null when there is none or the pin is stopping.
  COutputQueue* EnterQueue();
  void LeaveQueue();
  void DeleteQueue();

  CCritSec m_QueueLock;  // the queue pointer, the flag and the count below
  COutputQueue* m_pOutputQueue = nullptr;
  bool m_bStopping = false;
  LONG m_cInFlight = 0;               // calls inside the queue right now
  HANDLE m_evNoneInFlight = nullptr;  // manual-reset: set when the count falls to 0 while stopping
};
