// A list of parser entries that a walk can hold across a call that leaves the controller lock:
// an entry removed meanwhile stays linked (and skipped) until the walk lets it go.
#pragma once

#include <atomic>
#include <cstdint>

#include "demux/demux_base_parser.h"

class CParserList {
 public:
  struct Entry {
    std::atomic<uint32_t> refs{1};
    CDemuxBaseParser* parser = nullptr;  // one reference held
    Entry* prev = nullptr;
    Entry* next = nullptr;
    bool removed = false;
  };

  CParserList() = default;
  CParserList(const CParserList&) = delete;
  CParserList& operator=(const CParserList&) = delete;
  ~CParserList();

  HRESULT Append(CDemuxBaseParser* parser);
  // Drops the list's reference on the parser's entry; false when the parser is not listed.
  bool Remove(CDemuxBaseParser* parser);
  bool Empty() const { return head_ == nullptr; }

  // Calls fn(parser) for every live entry, holding a reference on the entry across the call and
  // reading the next entry only afterwards; entries appended during the walk are reached too.
  template <typename Fn>
  void Walk(Fn&& fn) {
    Entry* entry = head_;
    while (entry) {
      if (entry->removed) {
        entry = entry->next;
        continue;
      }
      ++entry->refs;
      fn(entry->parser);
      Entry* next = entry->next;
      Drop(entry);
      entry = next;
    }
  }

 private:
  void Drop(Entry* entry);

  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
};
