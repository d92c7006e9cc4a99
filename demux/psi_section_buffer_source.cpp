/*
 * Supplies buffers for PSI sections and keeps the latest section of each number in a list sorted
 * by section number. A node goes from GetBuffer to Deliver, which lists it and shows the target
 * both it and the section it replaces, and then to ReleaseBuffer. Reference counts decide when a
 * node returns to the free list. The lists and counts are guarded by lock_, which is not held
 * while the target runs.
 */
#include "demux/psi_section_buffer_source.h"

#include <new>

#include "common/psi_section.h"

CMPEG2PSISectionBufferSource::CMPEG2PSISectionBufferSource(CISectionEventCallback* target, DemuxStats* stats)
    : CBufferSource(false, stats, false), target_(target) {}

CMPEG2PSISectionBufferSource::~CMPEG2PSISectionBufferSource() {
  // Has to come first, since dropped nodes may land on the free list emptied below.
  Clear();
  while (free_) {
    SectionNode* next = free_->next;
    delete free_;
    free_ = next;
  }
}

HRESULT CMPEG2PSISectionBufferSource::GetBuffer(void** handle, uint8_t** data, uint32_t* size) {
  *handle = nullptr;
  *data = nullptr;
  if (*size > kSectionSpace) return E_FAIL;
  SectionNode* node;
  {
    std::lock_guard<std::mutex> guard(lock_);
    node = free_;
    if (node) {
      free_ = node->next;
      --freeCount_;
    }
  }
  if (!node) node = new (std::nothrow) SectionNode;
  if (!node) return E_OUTOFMEMORY;
  std::lock_guard<std::mutex> guard(lock_);
  node->prev = node->next = nullptr;
  node->listed = false;
  // The caller's reference, given back through ReleaseBuffer.
  node->refs = 1;
  node->length = 0;
  ++givenOut_;
  *handle = node;
  *data = node->section;
  *size = kSectionSpace;
  return S_OK;
}

// Inserts ahead of `before`, or at the end when it is null. The reference count is left alone; the
// caller must hold lock_ and account for the list's reference.
void CMPEG2PSISectionBufferSource::Link(SectionNode* node, SectionNode* before) {
  node->listed = true;
  node->next = before;
  if (before) {
    node->prev = before->prev;
    before->prev = node;
  } else {
    // At the end.
    SectionNode* last = held_;
    while (last && last->next) last = last->next;
    node->prev = last;
  }
  if (node->prev)
    node->prev->next = node;
  else
    held_ = node;
}

void CMPEG2PSISectionBufferSource::Unlink(SectionNode* node) {
  if (!node->listed) return;
  node->listed = false;
  if (node->prev)
    node->prev->next = node->next;
  else
    held_ = node->next;
  if (node->next) node->next->prev = node->prev;
  node->prev = node->next = nullptr;
}

void CMPEG2PSISectionBufferSource::Drop(SectionNode* node) {
  // Needs lock_ held. The node may be deleted here, so it must not be used after the caller's own
  // reference is dropped.
  if (--node->refs != 0) return;
  --givenOut_;
  if (freeCount_ < kFreeNodesKept) {
    node->next = free_;
    free_ = node;
    ++freeCount_;
  } else {
    delete node;
  }
}

HRESULT CMPEG2PSISectionBufferSource::Deliver(void* handle, uint8_t* data, uint32_t length, bool, ResyncRequest*) {
  auto* node = static_cast<SectionNode*>(handle);
  if (!node || data != node->section || length < 8 || length > kSectionSpace) return E_FAIL;
  SectionNode* previous = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    node->length = length;
    const SectionHeader header = SectionHeaderOf(node->section, length);
    node->sectionNumber = header.section_number;
    node->versionNumber = header.version_number;
    // Keeps the section in the list after the caller releases its buffer.
    ++node->refs;  // the list's
    SectionNode* at = held_;
    while (at && at->sectionNumber < node->sectionNumber) at = at->next;
    if (at && at->sectionNumber == node->sectionNumber) {
      previous = at;
      // Read before Unlink clears the links. The list's reference to the old node is not dropped,
      // so `previous` stays valid during the callback. With 0, 1 and 3 held, a new 1 takes the old
      // one's place and a 2 goes before 3.
      SectionNode* after = at->next;
      Unlink(at);
      Link(node, after);
    } else {
      Link(node, at);
    }
  }
  // Called without the lock, so the target can call Clear or HeldSections without a deadlock.
  HRESULT hr = target_ ? target_->OnSection(node->section, node->length, previous ? previous->section : nullptr,
                                            previous ? previous->length : 0)
                       : S_OK;
  std::lock_guard<std::mutex> guard(lock_);
  if (FAILED(hr)) {
    // Refused: the section it replaced stays the one a later section is compared with.
    if (node->listed) {
      SectionNode* after = node->next;
      Unlink(node);
      Drop(node);
      // Goes back with the list reference it still has.
      if (previous) Link(previous, after);
    } else if (previous) {
      Drop(previous);  // the list was cleared meanwhile
    }
  } else if (previous) {
    Drop(previous);
  }
  return hr;
}

HRESULT CMPEG2PSISectionBufferSource::ReleaseBuffer(void* handle, uint8_t*, uint32_t) {
  if (!handle) return S_OK;
  std::lock_guard<std::mutex> guard(lock_);
  Drop(static_cast<SectionNode*>(handle));
  return S_OK;
}

void CMPEG2PSISectionBufferSource::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  while (held_) {
    SectionNode* node = held_;
    Unlink(node);
    Drop(node);
  }
}

uint32_t CMPEG2PSISectionBufferSource::HeldSections() {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t count = 0;
  for (SectionNode* n = held_; n; n = n->next) ++count;
  return count;
}

uint32_t CMPEG2PSISectionBufferSource::GivenOut() {
  std::lock_guard<std::mutex> guard(lock_);
  // Counts nodes in use, including those that just the list still refers to.
  return givenOut_;
}
