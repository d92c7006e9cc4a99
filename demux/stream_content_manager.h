// Follows the stream's own structure so that the push clock gets the clock reference of the
// streams it times. One per controller: transport (PAT, PMTs, PCR feeds) or program (SCR).
#pragma once

#include "demux/demux_callbacks.h"
#include "demux/demux_stats.h"
#include "demux/internal_stream_mapper.h"
#include "demux/push_clock.h"

class CMpeg2StreamContentManager : public CIAVStreamNotify {
 public:
  CMpeg2StreamContentManager(CIInternalStreamMapper* mapper, DemuxStats* stats, CMPEG2PushClock* clock)
      : stats_(stats), mapper_(mapper), clock_(clock) {
    if (stats_) stats_->AddRef();
  }
  CMpeg2StreamContentManager(const CMpeg2StreamContentManager&) = delete;
  CMpeg2StreamContentManager& operator=(const CMpeg2StreamContentManager&) = delete;
  ~CMpeg2StreamContentManager() override {
    if (stats_) stats_->Release();
  }

  virtual void StopClockReference() = 0;
  virtual HRESULT StartClockReference() = 0;
  // Rebuilds from nothing.
  virtual HRESULT Reset() {
    StopClockReference();
    return StartClockReference();
  }

 protected:
  DemuxStats* stats_;
  CIInternalStreamMapper* mapper_;
  CMPEG2PushClock* clock_;
};
