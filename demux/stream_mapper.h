// Base of the transport and program stream mappers: parser registration per identifier, the
// time-out list and the re-sync request.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/demux_stats.h"
#include "demux/input_sample.h"
#include "demux/input_stream_event.h"
#include "demux/parser_list.h"
#include "demux/stream_break_notify.h"
#include "demux/stream_map_context.h"
#include "demux/tick_source.h"

class CStreamMapper {
 public:
  CStreamMapper(bool keepsTimeoutList, uint32_t timeoutCheckThreshold, CIInputStreamEvent* events, DemuxStats* stats,
                CIStreamBreakNotify* clock, CTickSource* ticks);
  CStreamMapper(const CStreamMapper&) = delete;
  CStreamMapper& operator=(const CStreamMapper&) = delete;
  virtual ~CStreamMapper();

  virtual CStreamMapContext* CreateContext(uint32_t id) = 0;
  // Frames `length` bytes of `sample` and dispatches the packets found. Always S_OK.
  virtual HRESULT Process(CInputSample* sample, const uint8_t* data, uint32_t length) = 0;
  virtual HRESULT Reset() = 0;

  // E_INVALIDARG for an identifier outside the mapper's range, E_FAIL when no context can be
  // had (255 identifiers in use), E_OUTOFMEMORY when the time-out entry cannot be made.
  HRESULT AddParser(uint32_t id, CDemuxBaseParser* parser);
  HRESULT RemoveParser(uint32_t id, CDemuxBaseParser* parser);
  // The identifier's context with one more reference, created when absent.
  HRESULT GetParserList(uint32_t id, CStreamMapContext** context);

  // Flushes the parsers whose buffer is older than their time-out.
  void CheckTimeouts();

  ResyncRequest& GetResyncRequest() { return resync_; }
  uint32_t TimeoutCheckThreshold() const { return timeoutCheckThreshold_; }
  DemuxStats* Stats() const { return stats_; }

  // Called by a context's destructor.
  virtual void RemoveFromIndex(uint32_t id) = 0;

 protected:
  virtual CStreamMapContext* FindContext(uint32_t id) = 0;
  virtual HRESULT AddToIndex(uint32_t id, CStreamMapContext* context) = 0;
  virtual uint32_t IndexCount() const = 0;
  virtual CStreamMapContext* IndexContextAt(uint32_t i) const = 0;
  // Asks the filter to resynchronise when a consumer raised the request, once per raise: the
  // resync resets this mapper, and asking again on the next pass would never end.
  void ServiceResync() {
    if (resync_.IsRaised()) {
      resync_.raised = 0;
      if (events_) events_->OnInputDiscontinuity();
    }
  }
  // Derived destructors call this while their index still exists.
  void DestroyContexts();

  CParserList timeouts_;
  bool keepsTimeoutList_;
  uint32_t timeoutCheckThreshold_;
  uint32_t lastTimeoutCheck_ = 0;
  CIInputStreamEvent* events_;
  DemuxStats* stats_;
  CIStreamBreakNotify* clock_;
  CTickSource* ticks_;
  ResyncRequest resync_;
};

inline void CStreamMapContext::Dispatch(CInputSample* sample, const PacketInfo& packet, bool transportError,
                                        bool discontinuity, bool duplicate, bool unitStart, int32_t position,
                                        ResyncRequest* resync) {
  bool broken = discontinuity || pendingDiscontinuity_;
  DemuxStats* stats = mapper_ ? mapper_->Stats() : nullptr;
  parsers_.Walk([&](CDemuxBaseParser* parser) {
    parser->ProcessPacket(sample, packet, transportError, broken, duplicate, unitStart, position, resync);
    if (stats && parser->Counting()) stats->CountParserPacket(id_);
  });
  pendingDiscontinuity_ = false;
  if (refs_ == 0 && !parsers_.Walking()) delete this;
}
