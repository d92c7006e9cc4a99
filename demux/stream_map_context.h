// The parsers registered for one PID or stream id. Its references are the registrations (one
// per parser, taken and dropped as maps change under the controller lock); a dispatch takes
// none: the last registration dropped while a dispatch is inside the context leaves the
// deletion to that dispatch.
#pragma once

#include <cstdint>

#include "demux/parser_list.h"

class CStreamMapper;

class CStreamMapContext {
 public:
  CStreamMapContext(uint32_t id, CStreamMapper* mapper) : id_(id), mapper_(mapper) {}
  CStreamMapContext(const CStreamMapContext&) = delete;
  CStreamMapContext& operator=(const CStreamMapContext&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();

  // Hands the packet to every parser, head to tail, with the pending discontinuity. The context
  // may be gone when it returns (its last parser was removed during the call). Inline, in
  // stream_mapper.h: it runs for every packet.
  inline void Dispatch(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity, bool duplicate,
                bool unitStart, int32_t position, ResyncRequest* resync);

  CParserList& Parsers() { return parsers_; }
  uint32_t Id() const { return id_; }
  // Detaches a context that never made it into the index.
  void Orphan() { mapper_ = nullptr; }
  void SetPendingDiscontinuity() { pendingDiscontinuity_ = true; }
  bool PendingDiscontinuity() const { return pendingDiscontinuity_; }

  virtual ~CStreamMapContext();

 private:
  CParserList parsers_;
  uint32_t id_;
  CStreamMapper* mapper_;
  uint32_t refs_ = 1;  // changed only under the controller lock
  bool pendingDiscontinuity_ = true;
};

class CTransportStreamMapContext : public CStreamMapContext {
 public:
  using CStreamMapContext::CStreamMapContext;
  uint8_t expectedContinuity = 255;  // none yet: the first payload packet is a break
};

class CProgramStreamMapContext : public CStreamMapContext {
 public:
  using CStreamMapContext::CStreamMapContext;
};
