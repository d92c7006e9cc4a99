// PES payload bytes of one PID or stream id in 64 KB buffers, time-stamped from the PTS.
#pragma once

#include "demux/pts_convert.h"
#include "demux/stream_key.h"
#include "demux/stream_parser.h"

// The sub-stream selection of a private_stream_1 mapping (AC-3, LPCM in 0xBD).
struct StreamIdMapRecord {
  uint32_t subStreamFilter;  // first payload byte to keep, 0x10000000 for none
  uint32_t dataOffset;       // payload bytes to skip, 0 to 10
};

class CMpeg2PESStreamParser : public CStreamParser {
 public:
  static constexpr uint32_t kBufferSize = 65536;
  static constexpr uint32_t kNoFilter = 0x10000000;
  static constexpr uint32_t kHeaderCapacity = 219;
  static constexpr int64_t kResyncWindow = 660000;  // 66 ms

  CMpeg2PESStreamParser(CBufferSource* source, DemuxStats* stats, CIPTSConvert* clock, uint32_t id,
                        const StreamIdMapRecord* record, CIStreamKey* key, HRESULT* hr, CTickSource* ticks = nullptr);

  HRESULT ProcessPacket(CInputSample* sample, const PacketInfo& packet, bool transportError, bool discontinuity,
                        bool duplicate, bool unitStart, int32_t position, ResyncRequest* resync) override;
  void Abort() override;
  void Restart() override;
  void Reset(bool pullMode) override;
  void Resync() override;

 protected:
  ~CMpeg2PESStreamParser() override;
  bool PrepareDelivery(uint8_t* data, uint32_t length) override;
  void OnDelivered(HRESULT hr) override;

 private:
  enum HeaderResult { kHeaderFailed, kHeaderIncomplete, kHeaderComplete, kHeaderDrop };

  HRESULT RunPayload(const uint8_t* data, uint32_t length, bool unitStart, ResyncRequest* resync);
  HeaderResult RunHeader(const uint8_t*& data, uint32_t& length, ResyncRequest* resync);
  HeaderResult RunTimeStamps(ResyncRequest* resync);
  uint32_t TakeHeader(const uint8_t*& data, uint32_t& length, uint32_t upTo);
  void DropPesPacket();
  static uint32_t ReadOffset(CIStreamKey* key, const char* name);

  uint32_t prefix_ = 0;
  int32_t streamId_ = -1;
  uint32_t pesPacketLength_ = 0;
  uint32_t ptsDtsFlags_ = 0;
  uint32_t headerDataLength_ = 0;
  CIPTSConvert* clock_;
  uint64_t clockHandle_ = 0;
  // Where the parser is in a PES packet, and within its header.
  enum class Payload { kWaitUnitStart, kHeader, kSubStream, kCopy } payload_ = Payload::kWaitUnitStart;
  enum class Header { kStart, kFixedPart, kFlags, kHeaderData } headerState_ = Header::kStart;
  bool headerComplete_ = false;
  uint32_t consumed_ = 0;
  uint32_t subStreamFilter_ = kNoFilter;
  uint32_t dataOffset_ = 0;
  uint32_t skipped_ = 0;
  bool timeStampedDone_ = false;
  int64_t appliedAudioOffset_ = 0;
  int64_t configuredAudioOffset_ = 0;
  int64_t appliedVideoOffset_ = 0;
  int64_t configuredVideoOffset_ = 0;
  bool pullMode_ = false;
  bool resyncPending_ = false;
  int64_t lastDeliveredStart_ = 0;
  uint32_t headerWrite_ = 0;
  uint8_t header_[kHeaderCapacity];
};
