// The buffer sources of clock-reference feeds: one 16-byte PCR record that, once delivered,
// goes to the current target (the push clock, or the content manager while it selects).
#pragma once

#include <mutex>

#include "demux/buffer_source.h"
#include "demux/demux_callbacks.h"
#include "demux/pcr_record.h"

class CPCRRecordBufferSource : public CBufferSource {
 public:
  explicit CPCRRecordBufferSource(DemuxStats* stats) : CBufferSource(true, stats, false) {}

  HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size) override;
  HRESULT Deliver(void* handle, uint8_t* data, uint32_t length, bool discontinuity, ResyncRequest* resync) override;
  HRESULT ReleaseBuffer(void* handle, uint8_t* data, uint32_t size) override;

  void SetTarget(CIPCRValueNotify* target) {
    std::lock_guard<std::recursive_mutex> guard(targetLock_);
    target_ = target;
  }
  CIPCRValueNotify* Target() {
    std::lock_guard<std::recursive_mutex> guard(targetLock_);
    return target_;
  }

 protected:
  ~CPCRRecordBufferSource() override = default;

 private:
  // Re-entrant: a delivery to the content manager may re-target this very feed.
  std::recursive_mutex targetLock_;
  CIPCRValueNotify* target_ = nullptr;
  PcrRecord record_{};
};

// The PCR feed of one program, with its PID.
class CPCRValue : public CPCRRecordBufferSource {
 public:
  CPCRValue(uint32_t pid, DemuxStats* stats) : CPCRRecordBufferSource(stats), pid_(pid) {}
  uint32_t Pid() const { return pid_; }

 private:
  uint32_t pid_;
};
