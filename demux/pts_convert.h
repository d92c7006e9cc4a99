// The push clock's presentation-time service for the PES parsers.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/packet_info.h"

class CIPTSConvert {
 public:
  virtual ~CIPTSConvert() = default;
  virtual HRESULT CreateStreamClock(uint32_t id, uint64_t* handle) = 0;
  virtual void DeleteStreamClock(uint64_t handle) = 0;
  virtual bool IsTimeBaseKnown(uint64_t handle) = 0;
  // start is -1 when the PTS cannot be converted; discontinuity is 1 when the stream's clock broke.
  virtual HRESULT ConvertPTS(uint64_t handle, uint32_t streamId, uint64_t pts, ResyncRequest* resync, int64_t* start,
                             int64_t* stop, int32_t* discontinuity) = 0;
};
