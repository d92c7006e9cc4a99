// What the controller needs of its filter: the receive lock, the resynchronisation entry, the
// stream length for seeking and the copy-protection targets of its graph.
#pragma once

#include <cstdint>

#include "demux/copy_protection_targets.h"
#include "demux/input_stream_event.h"

class CIAnalyzerPins;

class CIDemuxFilter : public CIInputStreamEvent {
 public:
  virtual void LockReceive() = 0;
  virtual void UnlockReceive() = 0;
  virtual void SetByteLength(int64_t bytes) = 0;
  virtual void SetDuration(int64_t duration) = 0;
  // A new, empty target list over the filter's graph (null when it cannot be made).
  virtual CICopyProtectionTargets* CreateCopyProtectionTargets() = 0;
  // Where the program-stream analysis creates and maps its pins.
  virtual CIAnalyzerPins* AnalyzerPins() { return nullptr; }
};

// Holds the filter's receive lock for one block.
class CReceiveAutoLock {
 public:
  explicit CReceiveAutoLock(CIDemuxFilter* filter) : filter_(filter) { filter_->LockReceive(); }
  ~CReceiveAutoLock() { filter_->UnlockReceive(); }
  CReceiveAutoLock(const CReceiveAutoLock&) = delete;
  CReceiveAutoLock& operator=(const CReceiveAutoLock&) = delete;

 private:
  CIDemuxFilter* filter_;
};
