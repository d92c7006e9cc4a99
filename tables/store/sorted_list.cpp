#include "tables/store/sorted_list.h"

void SortedListBase::Insert(SortedListNode* node) {
  if (!head) {
    node->prev = node;
    node->next = node;
    head = node;
    return;
  }
  // The first node with a greater key, or the head again (then the node goes last).
  SortedListNode* at = head;
  do {
    if (at->key > node->key) break;
    at = at->next;
  } while (at != head);
  bool beforeHead = at == head && head->key > node->key;
  node->next = at;
  node->prev = at->prev;
  at->prev->next = node;
  at->prev = node;
  if (beforeHead) head = node;
}

void SortedListBase::InsertBefore(SortedListNode* node, SortedListNode* at) {
  if (!head) {
    node->prev = node->next = node;
    head = node;
    return;
  }
  SortedListNode* before = at ? at : head;  // before the head and not the new head: last
  node->next = before;
  node->prev = before->prev;
  before->prev->next = node;
  before->prev = node;
  if (at == head) head = node;
}

void SortedListBase::Remove(SortedListNode* node) {
  bool only = node->next == node;
  bool last = !only && node->next == head;
  SortedListNode* after = node->next;
  if (only) {
    head = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (node == head) head = after;
  }
  // A walk that was about to visit this node goes on with what followed it.
  if (cursor == node) cursor = only || last ? nullptr : after;
  node->prev = node->next = nullptr;
}
