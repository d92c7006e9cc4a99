// Where a parser gets the memory for one output unit and where it delivers the finished unit.
// Reference counted; the handle is whatever the source lent (a sample, a record).
#pragma once

#include <atomic>
#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/demux_stats.h"
#include "demux/packet_info.h"

class CBufferSource {
 public:
  CBufferSource(bool copies, DemuxStats* stats, bool statsOn);
  CBufferSource(const CBufferSource&) = delete;
  CBufferSource& operator=(const CBufferSource&) = delete;

  virtual uint32_t AddRef();
  virtual uint32_t Release();
  // size: requested size in, granted size out.
  virtual HRESULT GetBuffer(void** handle, uint8_t** data, uint32_t* size);
  // The base drops the times.
  virtual HRESULT DeliverWithTimes(void* handle, uint8_t* data, uint32_t length, bool discontinuity,
                                   const int64_t* start, const int64_t* stop, ResyncRequest* resync);
  virtual HRESULT Deliver(void* handle, uint8_t* data, uint32_t length, bool discontinuity, ResyncRequest* resync);
  virtual HRESULT ReleaseBuffer(void* handle, uint8_t* data, uint32_t size);

  bool Copies() const { return copies_; }
  DemuxStats* Stats() const { return stats_; }
  bool StatsOn() const { return statsOn_; }

 protected:
  virtual ~CBufferSource();

 private:
  std::atomic<uint32_t> refs_{1};
  bool copies_;
  DemuxStats* stats_;
  bool statsOn_;
};
