/*
 * Keeps parsers in a doubly linked list, one reference per entry, and lets entries be removed
 * while a walk is inside their call. Remove only marks such an entry; the walk unlinks it
 * afterwards.
 */
#include "demux/parser_list.h"

#include <new>

// Frees entries without looking at walks_, so no walk may be in progress.
CParserList::~CParserList() {
  while (head_) {
    Entry* next = head_->next;
    head_->parser->Release();
    delete head_;
    head_ = next;
  }
}

HRESULT CParserList::Append(CDemuxBaseParser* parser) {
  Entry* entry = new (std::nothrow) Entry;
  if (!entry) return E_OUTOFMEMORY;
  parser->AddRef();
  entry->parser = parser;
  entry->prev = tail_;
  if (tail_)
    tail_->next = entry;
  else
    head_ = entry;
  tail_ = entry;
  return S_OK;
}

bool CParserList::Remove(CDemuxBaseParser* parser) {
  for (Entry* e = head_; e; e = e->next) {
    // Skipping marked entries lets a parser that was appended again be found by its live entry.
    if (e->parser == parser && !e->removed) {
      e->removed = true;
      if (!Held(e)) Unlink(e);
      return true;
    }
  }
  return false;
}

bool CParserList::Held(const Entry* entry) const {
  // Nested walks can be inside different entries, so the outer frames are searched as well.
  for (const WalkFrame* frame = walks_; frame; frame = frame->outer)
    if (frame->current == entry) return true;
  return false;
}

void CParserList::Unlink(Entry* entry) {
  if (entry->prev)
    entry->prev->next = entry->next;
  else
    head_ = entry->next;
  if (entry->next)
    entry->next->prev = entry->prev;
  else
    tail_ = entry->prev;
  entry->parser->Release();
  delete entry;
}
