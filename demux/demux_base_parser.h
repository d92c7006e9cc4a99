// Base of every stream parser: one mapping's packets in, output units out to a buffer source.
#pragma once

#include <atomic>
#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/demux_stats.h"
#include "demux/input_sample.h"
#include "demux/packet_info.h"

class CDemuxBaseParser {
 public:
  static constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

  CDemuxBaseParser(uint32_t timeout, DemuxStats* stats, bool statsOn);
  CDemuxBaseParser(const CDemuxBaseParser&) = delete;
  CDemuxBaseParser& operator=(const CDemuxBaseParser&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();

  // position: minus the input bytes after the packet (0 for program streams).
  virtual HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                                bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) = 0;
  virtual void FlushBuffer(ResyncRequest* resync);
  virtual void Abort() = 0;
  virtual void Restart();
  virtual void Reset(bool pullMode);
  virtual void OnDeactivate();
  virtual void Resync();

  uint32_t Timeout() const { return timeout_; }
  // The parser counts in the statistics (its buffer source asked for it and counters exist).
  bool Counting() const { return statsOn_ && stats_ && stats_->Counters(); }
  uint32_t BufferTime() const { return bufferTime_; }
  void SetBufferTime(uint32_t tick) { bufferTime_ = tick; }

 protected:
  virtual ~CDemuxBaseParser();
  void Count(uint32_t offset, uint64_t value = 1) {
    if (Counting()) stats_->Add(offset, value);
  }
  void Store(uint32_t offset, uint64_t value) {
    if (Counting()) stats_->Set(offset, value);
  }
  uint32_t StatsKind() const { return stats_ ? stats_->Kind() : uint32_t(DemuxStats::kNone); }

  uint32_t timeout_;
  DemuxStats* stats_;
  std::atomic<uint32_t> refs_{1};
  uint32_t bufferTime_ = 0;
  bool statsOn_;
};
