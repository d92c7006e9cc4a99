#pragma once

#include "dshow/base_output_pin.h"
#include "dshow/output_queue.h"

// An output pin that delivers through its own output queue (made by the derived pin's Active,
// deleted by its Inactive). With no queue, deliveries are dropped quietly.
class CQueuedOutputPin : public CBaseOutputPin {
 public:
  using CBaseOutputPin::CBaseOutputPin;

  // Active makes the queue (batch size 1, normal priority, list size 10; a thread only when the
  // peer's Receive can block) and commits the allocator; a commit that fails is reported and
  // the queue goes again. Inactive deletes the queue and decommits. Unconnected: nothing.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // The queue owns the reference it is given.
  HRESULT Deliver(IMediaSample* sample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 protected:
  COutputQueue* m_pOutputQueue = nullptr;
};
