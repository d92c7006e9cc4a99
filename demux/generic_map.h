// A keyed map with 19 buckets whose nodes come from a pool of fixed-size blocks, so entries
// are recycled instead of allocated one by one. Every operation takes the map's own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>

#include "demux/demux_hresult.h"

// Nodes in blocks of N; a block whose nodes are all free is released once more than one
// block's worth of free nodes is left, so one block's worth is always kept.
template <typename Node, uint32_t N>
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  // Deletes every block, including those whose nodes are still in use.
  ~NodePool() {
    while (blocks_) {
      Block* next = blocks_->next;
      delete blocks_;
      blocks_ = next;
    }
  }

  // Hands out a free node, adding a block of N when none is left; null when that allocation fails.
  // A recycled node still holds its earlier key and value, so the caller must overwrite both.
  Node* Take() {
    if (!free_) {
      Block* block = new (std::nothrow) Block;
      if (!block) return nullptr;
      block->next = blocks_;
      if (blocks_) blocks_->prev = block;
      blocks_ = block;
      for (uint32_t i = 0; i < N; ++i) {
        block->nodes[i].owner = block;
        Push(&free_, &block->nodes[i]);
      }
      freeCount_ += N;
    }
    Node* node = free_;
    Unlink(&free_, node);
    --freeCount_;
    Push(&inUse_, node);
    ++node->owner->inUse;
    return node;
  }

  // The node must be in use and come from this pool. It may be deleted along with its block here,
  // so the caller must not touch it afterwards.
  void Give(Node* node) {
    Unlink(&inUse_, node);
    Push(&free_, node);
    ++freeCount_;
    Block* block = node->owner;
    // More than N free nodes means that another block has a free one too. With N = 5 and 4 free
    // nodes elsewhere, emptying this block gives 9 > 5, so it is released and 4 remain. A lone
    // empty block has exactly N and stays, which spares a map that hovers around empty repeated
    // allocations.
    if (--block->inUse == 0 && freeCount_ > N) {
      // The nodes must leave the free list before the block is deleted, or free_ would lead into
      // released memory.
      for (uint32_t i = 0; i < N; ++i) Unlink(&free_, &block->nodes[i]);
      freeCount_ -= N;
      if (block->prev)
        block->prev->next = block->next;
      else
        blocks_ = block->next;
      if (block->next) block->next->prev = block->prev;
      delete block;
    }
  }

  uint32_t FreeCount() const { return freeCount_; }
  uint32_t BlockCount() const {
    uint32_t count = 0;
    for (Block* b = blocks_; b; b = b->next) ++count;
    return count;
  }

  // Nodes point back to their block through owner, which lets Give find the inUse count without a
  // search.
  struct Block {
    Block* prev = nullptr;
    Block* next = nullptr;
    uint32_t inUse = 0;
    Node nodes[N];
  };

 private:
  // Overwrites both pool links, so the node must not be on either list when it is pushed.
  static void Push(Node** head, Node* node) {
    node->poolPrev = nullptr;
    node->poolNext = *head;
    if (*head) (*head)->poolPrev = node;
    *head = node;
  }
  // The head must belong to the list that holds the node, because removing the first node rewrites
  // it.
  static void Unlink(Node** head, Node* node) {
    if (node->poolPrev)
      node->poolPrev->poolNext = node->poolNext;
    else
      *head = node->poolNext;
    if (node->poolNext) node->poolNext->poolPrev = node->poolPrev;
    node->poolPrev = node->poolNext = nullptr;
  }

  Block* blocks_ = nullptr;
  Node* free_ = nullptr;
  Node* inUse_ = nullptr;
  uint32_t freeCount_ = 0;
};

// An entry sits on two lists at once: its bucket chain for lookup by key, and a list of all
// entries in insertion order for PopOldest and RemoveAll. The pool links are a third pair, used
// only by NodePool.
template <typename Value, typename Key, bool Duplicates, uint32_t NodesPerBlock, uint32_t Buckets = 19>
class TGenericMap {
 public:
  struct Node {
    Key key{};
    Value value{};
    Node* allPrev = nullptr;
    Node* allNext = nullptr;
    Node* bucketPrev = nullptr;
    Node* bucketNext = nullptr;
    Node* poolPrev = nullptr;
    Node* poolNext = nullptr;
    typename NodePool<Node, NodesPerBlock>::Block* owner = nullptr;
  };

  TGenericMap() = default;
  TGenericMap(const TGenericMap&) = delete;
  TGenericMap& operator=(const TGenericMap&) = delete;
  virtual ~TGenericMap() = default;

  // Must give the same result for a key every time, since removal hashes again to find the bucket.
  // It runs with mutex_ held, which is not recursive, so an override must not call back into the
  // map.
  virtual uint32_t Hash(Key key) const = 0;

  // New entries go to the front of their bucket but to the tail of the overall list. With
  // duplicates, Find and Remove therefore meet the newest entry of a key first, while PopOldest
  // takes the earliest insertion.
  HRESULT Set(Value value, Key key) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t bucket = Hash(key) % Buckets;
    if (!Duplicates && FindIn(bucket, key)) return E_FAIL;
    // Taken before any link changes, so running out of memory leaves the map as it was.
    Node* node = pool_.Take();
    if (!node) return E_OUTOFMEMORY;
    node->key = key;
    node->value = value;
    node->bucketPrev = nullptr;
    node->bucketNext = buckets_[bucket];
    if (buckets_[bucket]) buckets_[bucket]->bucketPrev = node;
    buckets_[bucket] = node;
    node->allNext = nullptr;
    node->allPrev = allTail_;
    if (allTail_)
      allTail_->allNext = node;
    else
      allHead_ = node;
    allTail_ = node;
    ++count_;
    return S_OK;
  }

  HRESULT Find(Key key, Value* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = FindIn(Hash(key) % Buckets, key);
    if (!node) return E_FAIL;
    if (value) *value = node->value;
    return S_OK;
  }

  // Removes one entry only, even when the key has duplicates.
  HRESULT Remove(Key key, Value* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = FindIn(Hash(key) % Buckets, key);
    if (!node) return E_FAIL;
    if (value) *value = node->value;
    Drop(node, Hash(key) % Buckets);
    return S_OK;
  }

  // Picks one entry among duplicates by its value as well; of several equal pairs the newest goes.
  HRESULT RemoveValue(Key key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t bucket = Hash(key) % Buckets;
    for (Node* n = buckets_[bucket]; n; n = n->bucketNext) {
      if (n->key == key && n->value == value) {
        // The loop has to end here, because n may have been freed.
        Drop(n, bucket);
        return S_OK;
      }
    }
    return E_FAIL;
  }

  HRESULT PopOldest(Value* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!allHead_) return E_FAIL;
    Node* node = allHead_;
    if (value) *value = node->value;
    Drop(node, Hash(node->key) % Buckets);
    return S_OK;
  }

  void RemoveAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (allHead_) Drop(allHead_, Hash(allHead_->key) % Buckets);
  }

  uint32_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // The pool has no lock of its own, so it should be read only while no other thread changes the
  // map.
  const NodePool<Node, NodesPerBlock>& Pool() const { return pool_; }

 private:
  Node* FindIn(uint32_t bucket, Key key) const {
    for (Node* n = buckets_[bucket]; n; n = n->bucketNext)
      if (n->key == key) return n;
    return nullptr;
  }
  // The caller holds mutex_ and passes the node's own bucket; another one would have its head
  // overwritten when the node is first in its chain.
  void Drop(Node* node, uint32_t bucket) {
    if (node->bucketPrev)
      node->bucketPrev->bucketNext = node->bucketNext;
    else
      buckets_[bucket] = node->bucketNext;
    if (node->bucketNext) node->bucketNext->bucketPrev = node->bucketPrev;
    if (node->allPrev)
      node->allPrev->allNext = node->allNext;
    else
      allHead_ = node->allNext;
    if (node->allNext)
      node->allNext->allPrev = node->allPrev;
    else
      allTail_ = node->allPrev;
    --count_;
    // Comes last because it may free the node whose links were read above.
    pool_.Give(node);
  }

  NodePool<Node, NodesPerBlock> pool_;
  Node* buckets_[Buckets] = {};
  Node* allHead_ = nullptr;
  Node* allTail_ = nullptr;
  uint32_t count_ = 0;
  std::mutex mutex_;
};

// The instances: keys hash to themselves.
template <typename Value, bool Duplicates, uint32_t NodesPerBlock>
class TKeyHashMap : public TGenericMap<Value, uint32_t, Duplicates, NodesPerBlock> {
 public:
  // Keys that differ by a multiple of 19 share a bucket: 1, 20 and 39 all land in bucket 1.
  uint32_t Hash(uint32_t key) const override { return key; }
};

using StreamMap = TKeyHashMap<uint64_t, false, 5>;
using StreamPIDMap = TKeyHashMap<uint64_t, true, 10>;
