// The one list shape of the guide store: a circular doubly linked ring of heap nodes in
// ascending signed 64-bit key order, equal keys in insertion order, with the list's shared walk
// cursor. Used for the channel list, each channel's events and texts, the section store and
// each graph's PSI PID list.
#pragma once

#include <cstdint>
#include <cstdlib>

// The three fields every node begins with.
struct SortedListNode {
  SortedListNode* prev;  // the head's prev is the last node
  int64_t key;
  SortedListNode* next;  // the last node's next is the head
};

class SortedListBase {
 public:
  SortedListNode* head = nullptr;
  SortedListNode* cursor = nullptr;  // next node of the walk in progress; null at its end

  bool Empty() const { return head == nullptr; }
  // Links an allocated node whose key is set: after every node with a key not above its own.
  // The cursor is not touched.
  void Insert(SortedListNode* node);
  // Links a node just before `at` (a node of this list), or last when `at` is null, for a caller
  // that found the place itself; the keys must stay in order. The cursor is not touched.
  void InsertBefore(SortedListNode* node, SortedListNode* at);
  // Unlinks a node; the caller frees it.
  void Remove(SortedListNode* node);

  // The shared walk: StartWalk() sets the cursor to the head; each TakeNext() returns the node at
  // the cursor (null at the end) and moves the cursor on before the caller handles the node.
  void StartWalk() { cursor = head; }
  SortedListNode* TakeNext() {
    SortedListNode* node = cursor;
    if (node) cursor = node->next == head ? nullptr : node->next;
    return node;
  }
};

// Node must be a standard-layout struct whose first member is a SortedListNode named `link`,
// allocated with malloc/calloc (nodes come from the C heap and go back one by one).
template <typename Node>
class SortedList : public SortedListBase {
 public:
  static Node* FromLink(SortedListNode* link) { return reinterpret_cast<Node*>(link); }

  Node* First() const { return head ? FromLink(head) : nullptr; }
  void Insert(Node* node) { SortedListBase::Insert(&node->link); }
  void InsertBefore(Node* node, Node* at) { SortedListBase::InsertBefore(&node->link, at ? &at->link : nullptr); }
  void Remove(Node* node) { SortedListBase::Remove(&node->link); }
  Node* TakeNext() { return FromLink(SortedListBase::TakeNext()); }

  // A walk with its own cursor, for a walk that may nest inside another walk of the same list
  // on one thread (the list lock is re-entrant). Same rules as the shared cursor.
  class Walk {
   public:
    explicit Walk(const SortedList& list) : list_(list), next_(list.head) {}
    Node* TakeNext() {
      SortedListNode* node = next_;
      if (node) next_ = node->next == list_.head ? nullptr : node->next;
      return FromLink(node);
    }

   private:
    const SortedList& list_;
    SortedListNode* next_;
  };
};

// Removes and frees the head node until the list is empty. Frees the nodes only, not lists that
// hang from them.
template <typename Node>
void FreeCircularList(SortedList<Node>& list) {
  while (Node* node = list.First()) {
    list.Remove(node);
    std::free(node);
  }
  list.cursor = nullptr;
}
