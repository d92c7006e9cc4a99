// Frames 188-byte transport packets (with an optional stride prefix and trailer), carries a
// packet split across input samples over, and dispatches each packet by PID.
#pragma once

#include "demux/stream_index_table.h"
#include "demux/stream_mapper.h"

class CTransportStreamMapper : public CStreamMapper {
 public:
  static constexpr uint32_t kPacketSize = 188;

  CTransportStreamMapper(uint32_t timeoutCheckThreshold, CIInputStreamEvent* events, DemuxStats* stats,
                         CIStreamBreakNotify* clock, CTickSource* ticks = nullptr);
  ~CTransportStreamMapper() override;

  CStreamMapContext* CreateContext(uint32_t id) override;
  HRESULT Process(CInputSample* sample, const uint8_t* data, uint32_t length) override;
  HRESULT Reset() override;
  void SetStride(uint32_t prefix, uint32_t trailer) {
    prefixSize_ = prefix;
    trailerSize_ = trailer;
  }
  void RemoveFromIndex(uint32_t id) override { index_.Remove(id); }

  static void ParseTransportHeader(const uint8_t* packet, PacketInfo* info);
  // False when the adaptation field is invalid.
  static bool ParseAdaptationField(const uint8_t* packet, PacketInfo* info);

 protected:
  CStreamMapContext* FindContext(uint32_t id) override { return index_.Find(id); }
  HRESULT AddToIndex(uint32_t id, CStreamMapContext* context) override { return index_.Add(id, context); }
  uint32_t IndexCount() const override { return index_.Count(); }
  CStreamMapContext* IndexContextAt(uint32_t i) const override { return index_.At(i).context; }

 private:
  void ProcessPacket(CInputSample* sample, const uint8_t* packet, int32_t position);
  void ReloadStride() {
    prefixLeft_ = prefixSize_;
    trailerLeft_ = trailerSize_;
  }

  enum class Framing { kSkipPrefix, kPacket, kSkipTrailer };

  Framing framing_ = Framing::kSkipPrefix;
  uint32_t prefixSize_ = 0;
  uint32_t prefixLeft_ = 0;
  uint32_t trailerSize_ = 0;
  uint32_t trailerLeft_ = 0;
  StreamIndexTable<8192> index_;
  uint8_t carry_[kPacketSize];
  uint32_t carryWrite_ = 0;
  PacketInfo info_;              // the record of the packet being handled
  bool adaptationRead_ = false;  // info_ holds adaptation fields to clear
};
