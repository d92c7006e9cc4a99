// The output buffer a parser holds: obtained from its buffer source, filled, delivered or
// given back. Shared by every parser.
#pragma once

#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/buffer_source.h"
#include "demux/packet_info.h"

class CBufferSourceManager {
 public:
  CBufferSourceManager(CBufferSource* source, DemuxStats* stats);
  virtual ~CBufferSourceManager();
  CBufferSourceManager(const CBufferSourceManager&) = delete;
  CBufferSourceManager& operator=(const CBufferSourceManager&) = delete;

 protected:
  virtual void OnDelivered(HRESULT hr);
  // False declines the buffer: it goes back undelivered.
  virtual bool PrepareDelivery(uint8_t* data, uint32_t length);

  bool Holding() const { return data_ != nullptr; }
  uint32_t Filled() const { return uint32_t(cursor_ - data_); }
  uint32_t Room() const { return size_ - Filled(); }
  bool CountingUnits() const { return statsOn_ && stats_ && stats_->Counters(); }

  // Obtains a buffer of `requested` bytes; the usable size is rounded down to `granule`.
  HRESULT AcquireBuffer(uint32_t requested, uint32_t granule = 1);
  HRESULT DeliverBuffer(ResyncRequest* resync);
  // Delivers the held buffer; E_UNEXPECTED when there is none.
  HRESULT CompleteBuffer(ResyncRequest* resync);
  void AbortBuffer();
  void ClearBuffer();

  CBufferSource* source_;
  DemuxStats* stats_;
  bool statsOn_;
  bool hasTimes_ = false;
  int64_t start_ = 0;
  int64_t stop_ = 0;
  bool discontinuityMark_ = true;
  void* handle_ = nullptr;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;     // usable size
  uint32_t granted_ = 0;  // as the source granted it
  uint8_t* cursor_ = nullptr;
  int32_t statsId_ = -1;  // the mapping's id for per-id counters, -1 when shared
};
