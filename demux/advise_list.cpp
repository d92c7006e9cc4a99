/*
 * Keeps timed requests in two linked lists threaded through one vector: pending nodes sorted by
 * due time, and free nodes for reuse. Links are indices, with -1 as the end, because growing the
 * vector moves the nodes.
 */
#include "demux/advise_list.h"

#include <new>

// The cookie holds the generation in its high half and index + 1 in its low half, so it is never
// 0: node 2 at generation 1 gives 0x100000003.
HRESULT CAdviseList::Add(uintptr_t handle, int64_t due, int64_t period, uint64_t* cookie, bool* first) {
  int32_t index = free_;
  if (index >= 0) {
    free_ = nodes_[size_t(index)].next;
  } else {
    try {
      nodes_.emplace_back();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    index = int32_t(nodes_.size() - 1);
  }
  Node& node = nodes_[size_t(index)];
  node.handle = handle;
  node.due = due;
  node.period = period;
  Insert(index);
  *cookie = uint64_t(node.generation) << 32 | uint32_t(index + 1);
  if (first) *first = head_ == index;
  return S_OK;
}

// Among equal due times the newest goes first. The link pointer starts at head_, so an insertion
// at the front needs no special case.
void CAdviseList::Insert(int32_t index) {
  Node& node = nodes_[size_t(index)];
  node.pending = true;
  // Before the first pending request whose due time is not earlier.
  int32_t* link = &head_;
  while (*link >= 0 && nodes_[size_t(*link)].due < node.due) link = &nodes_[size_t(*link)].next;
  node.next = *link;
  *link = index;
}

void CAdviseList::Unlink(int32_t index) {
  int32_t* link = &head_;
  while (*link >= 0 && *link != index) link = &nodes_[size_t(*link)].next;
  if (*link == index) *link = nodes_[size_t(index)].next;
  nodes_[size_t(index)].pending = false;
}

void CAdviseList::Free(int32_t index) {
  Node& node = nodes_[size_t(index)];
  // Outstanding cookies for this node stop matching here, before it can be reused.
  ++node.generation;
  node.next = free_;
  free_ = index;
}

HRESULT CAdviseList::Remove(uint64_t cookie) {
  // Cookie 0 gives index -1 and is refused below.
  int64_t index = int64_t(cookie & 0xFFFFFFFFu) - 1;
  if (index < 0 || index >= int64_t(nodes_.size())) return E_FAIL;
  Node& node = nodes_[size_t(index)];
  if (!node.pending || node.generation != uint32_t(cookie >> 32)) return E_FAIL;
  Unlink(int32_t(index));
  Free(int32_t(index));
  return S_OK;
}

void CAdviseList::FireDue(int64_t now, CISignal* signal) {
  while (head_ >= 0 && nodes_[size_t(head_)].due <= now) {
    int32_t index = head_;
    Node& node = nodes_[size_t(index)];
    head_ = node.next;
    node.pending = false;
    if (node.period == 0) {
      signal->SetEvent(node.handle);
      Free(index);
    } else {
      signal->ReleaseSemaphore(node.handle);
      // The next due time counts from the old one, not from now: due 100 with period 10 at now 125
      // releases three times and stays pending at 130. The sum stops at INT64_MAX instead of
      // overflowing.
      node.due = node.due > INT64_MAX - node.period ? INT64_MAX : node.due + node.period;
      Insert(index);
    }
  }
}

uint32_t CAdviseList::Pending() const {
  uint32_t count = 0;
  for (int32_t i = head_; i >= 0; i = nodes_[size_t(i)].next) ++count;
  return count;
}

void CAdviseList::Clear() {
  while (head_ >= 0) {
    int32_t index = head_;
    head_ = nodes_[size_t(index)].next;
    nodes_[size_t(index)].pending = false;
    Free(index);
  }
}
