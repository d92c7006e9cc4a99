// The push clock's pending advise requests, sorted by due time. Nodes are recycled; a cookie
// carries the node's generation, so a late Unadvise of a fired request cannot cancel the request
// that reused its node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "demux/demux_hresult.h"

class CAdviseList {
 public:
  // One-shot requests set an event, periodic ones release a semaphore (platform handles).
  class CISignal {
   public:
    virtual void SetEvent(uintptr_t event) = 0;
    virtual void ReleaseSemaphore(uintptr_t semaphore) = 0;

   protected:
    virtual ~CISignal() = default;
  };

  // period 0: one-shot. first: the request became the earliest.
  HRESULT Add(uintptr_t handle, int64_t due, int64_t period, uint64_t* cookie, bool* first);
  // E_FAIL when the cookie names no pending request.
  HRESULT Remove(uint64_t cookie);
  // Fires every request due by `now`: one-shots leave the list, periodic ones come back one
  // period later.
  void FireDue(int64_t now, CISignal* signal);
  bool Empty() const { return head_ < 0; }
  int64_t FirstDue() const { return head_ < 0 ? INT64_MAX : nodes_[size_t(head_)].due; }
  uint32_t Pending() const;
  // Forgets every request without signalling it.
  void Clear();

 private:
  struct Node {
    uintptr_t handle = 0;
    int64_t due = 0;
    int64_t period = 0;
    uint32_t generation = 0;
    int32_t next = -1;
    bool pending = false;
  };
  void Insert(int32_t index);
  void Unlink(int32_t index);
  void Free(int32_t index);

  std::vector<Node> nodes_;
  int32_t head_ = -1;  // pending, by due time
  int32_t free_ = -1;
};
