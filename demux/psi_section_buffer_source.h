// The buffer source of an internal section mapping (the PAT, a program's PMT): lends pooled
// section nodes, keeps the latest section of each section_number and hands each new one, with
// the one it replaces, to its owner. A section its owner refuses is not kept.
#pragma once

#include <cstdint>
#include <mutex>

#include "demux/buffer_source.h"
#include "demux/demux_callbacks.h"

class CMPEG2PSISectionBufferSource : public CBufferSource {
 public:
  static constexpr uint32_t kSectionSpace = 4136;
  static constexpr uint32_t kFreeNodesKept = 5;

  CMPEG2PSISectionBufferSource(CISectionEventCallback* target, DemuxStats* stats);

  HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override;
  HRESULT Deliver(void* handle, uint8_t* data, uint32_t length, bool discontinuity, ResyncRequest* resync) override;
  HRESULT ReleaseBuffer(void* handle, uint8_t* data, uint32_t size) override;

  // Forgets every held section.
  void Clear();
  uint32_t HeldSections();
  uint32_t GivenOut();

 protected:
  ~CMPEG2PSISectionBufferSource() override;

 private:
  struct SectionNode {
    SectionNode* prev = nullptr;
    SectionNode* next = nullptr;
    uint32_t sectionNumber = 0;
    uint32_t versionNumber = 0;
    uint32_t length = 0;
    uint32_t refs = 0;  // under the pool lock
    bool listed = false;
    uint8_t section[kSectionSpace];
  };
  void Drop(SectionNode* node);  // one reference, under the pool lock
  void Link(SectionNode* node, SectionNode* before);
  void Unlink(SectionNode* node);

  CISectionEventCallback* target_;
  std::mutex lock_;
  SectionNode* held_ = nullptr;  // by section_number, one per number
  SectionNode* free_ = nullptr;
  uint32_t freeCount_ = 0;
  uint32_t givenOut_ = 0;
};
