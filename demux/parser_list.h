// A list of parser entries that a walk can hold across a call that leaves the controller lock:
// an entry removed meanwhile stays linked (and skipped) until the walk lets it go.
//
// Every change and every walk runs under the controller lock, so the walks in progress are known
// to the list itself: a removal asks them whether one of them is inside the entry's call, and a
// walk holds nothing per entry. That keeps counted references off the per-packet path.
#pragma once

#include <cstdint>

#include "demux/demux_base_parser.h"

class CParserList {
 public:
  struct Entry {
    CDemuxBaseParser* parser = nullptr;  // one reference held
    Entry* prev = nullptr;
    Entry* next = nullptr;
    bool removed = false;  // out of the list; unlinked when the walk inside its call lets it go
  };

  CParserList() = default;
  CParserList(const CParserList&) = delete;
  CParserList& operator=(const CParserList&) = delete;
  ~CParserList();

  HRESULT Append(CDemuxBaseParser* parser);
  // Takes the parser's entry out of the list; false when the parser is not listed.
  bool Remove(CDemuxBaseParser* parser);
  bool Empty() const { return head_ == nullptr; }
  // A walk is in progress (possibly parked in a call that left the controller lock).
  bool Walking() const { return walks_ != nullptr; }

  // Calls fn(parser) for every live entry, reading the next entry only after the call; entries
  // appended during the walk are reached too, entries removed before their turn are skipped.
  template <typename Fn>
  void Walk(Fn&& fn) {
    WalkFrame frame{nullptr, walks_};
    walks_ = &frame;
    Entry* entry = head_;
    while (entry) {
      if (entry->removed) {
        entry = entry->next;
        continue;
      }
      frame.current = entry;
      fn(entry->parser);
      Entry* next = entry->next;
      frame.current = nullptr;
      if (entry->removed && !Held(entry)) Unlink(entry);
      entry = next;
    }
    walks_ = frame.outer;
  }

 private:
  // One walk in progress: the entry whose call it is inside. Every walk runs on the thread that
  // delivers input (under the receive lock), so frames only nest on that one stack.
  struct WalkFrame {
    Entry* current;
    WalkFrame* outer;
  };

  bool Held(const Entry* entry) const;
  void Unlink(Entry* entry);

  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
  WalkFrame* walks_ = nullptr;
};
