// The controller of a transport stream: a transport mapper keyed by PID and the transport
// content manager.
#pragma once

#include "demux/controller.h"

class CMPEG2TransportController : public CMPEG2Controller {
 public:
  CMPEG2TransportController(CIStreamKey* key, CIDemuxFilter* filter, DemuxStats* stats, CMPEG2PushClock* clock,
                            HRESULT* hr, CIHostTime* time = nullptr, CTickSource* ticks = nullptr);

  bool UseCopyBuffer(uint32_t) override { return true; }
  bool IsValidStreamId(uint32_t id) override { return id < 8192; }
  void SetStride(uint32_t prefix, uint32_t trailer) override;
};
