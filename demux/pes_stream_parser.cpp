/*
 * Assembles PES packets from transport payloads and delivers their data with converted
 * presentation times. ProcessPacket feeds RunPayload, which moves from waiting for a unit start
 * through the header and the sub-stream prefix to copying. Progress is kept in members, so a stage
 * may stop at the end of one transport packet and resume in the next. PrepareDelivery and
 * OnDelivered settle whether data goes out and with which times. consumed_ counts the bytes of the
 * current PES packet, header included, and shows when one of known length is complete.
 */
#include "demux/pes_stream_parser.h"

#include <cstring>

#include "common/bounded_reader.h"
#include "demux/ps_header_routines.h"

namespace {

bool IsVideo(int32_t id) { return id >= 0xE0 && id <= 0xEF; }

}  // namespace

// Milliseconds become 100-ns units: the default 100 gives 1,000,000, as does a failed read, and
// anything above 1000 is capped at 10,000,000.
uint32_t CMpeg2PESStreamParser::ReadOffset(CIStreamKey* key, const char* name) {
  uint32_t value = 100;
  if (key && FAILED(key->ReadValue(name, 100, &value))) return 1000000;
  return (value < 1000 ? value : 1000) * 10000;
}

CMpeg2PESStreamParser::CMpeg2PESStreamParser(CBufferSource* source, DemuxStats* stats, CIPTSConvert* clock, uint32_t id,
                                             const StreamIdMapRecord* record, CIStreamKey* key, HRESULT* hr,
                                             CTickSource* ticks)
    : CStreamParser(150, kBufferSize, source, stats, ticks), clock_(clock) {
  statsId_ = int32_t(id);
  configuredAudioOffset_ = ReadOffset(key, "AudioPTSOffsetMillis");
  configuredVideoOffset_ = ReadOffset(key, "VideoPTSOffsetMillis");
  appliedAudioOffset_ = configuredAudioOffset_;
  appliedVideoOffset_ = configuredVideoOffset_;
  HRESULT result = S_OK;
  if (record) {
    if (record->dataOffset > 10 || (record->subStreamFilter > 255 && record->subStreamFilter != kNoFilter))
      result = E_INVALIDARG;
    subStreamFilter_ = record->subStreamFilter;
    dataOffset_ = record->dataOffset;
  }
  // A bad record skips the clock creation, so the caller must check hr before using the parser.
  if (SUCCEEDED(result)) result = clock_ ? clock_->CreateStreamClock(id, &clockHandle_) : E_POINTER;
  if (hr) *hr = result;
}

CMpeg2PESStreamParser::~CMpeg2PESStreamParser() {
  if (clock_ && clockHandle_) clock_->DeleteStreamClock(clockHandle_);
}

// Resets only the parsing state. A held buffer and hasTimes_ stay, so callers that want those gone
// clear them separately.
void CMpeg2PESStreamParser::DropPesPacket() {
  payload_ = Payload::kWaitUnitStart;
  headerState_ = Header::kStart;
  consumed_ = 0;
}

void CMpeg2PESStreamParser::Abort() {
  AbortBuffer();
  DropPesPacket();
}

void CMpeg2PESStreamParser::Reset(bool pullMode) {
  Abort();
  streamId_ = -1;
  timeStampedDone_ = false;
  lastDeliveredStart_ = 0;
  resyncPending_ = false;
  pullMode_ = pullMode;
  // Pull mode adds no offset; the configured values are kept for a later switch back.
  appliedAudioOffset_ = pullMode ? 0 : configuredAudioOffset_;
  appliedVideoOffset_ = pullMode ? 0 : configuredVideoOffset_;
}

void CMpeg2PESStreamParser::Restart() { Reset(pullMode_); }

void CMpeg2PESStreamParser::Resync() {
  // Delivered before timeStampedDone_ is cleared, since PrepareDelivery would then decline data
  // without times. A resync raised by this delivery lands in the local request and is ignored.
  if (Holding() && Filled() > 0) {
    ResyncRequest dummy;
    DeliverHeld(&dummy);
  }
  resyncPending_ = true;
  timeStampedDone_ = false;
  Abort();
  discontinuityMark_ = true;
}

HRESULT CMpeg2PESStreamParser::ProcessPacket(CInputSample*, const PacketInfo& packet, bool transportError,
                                             bool discontinuity, bool, bool unitStart, int32_t, ResyncRequest* resync) {
  Count(DemuxStats::kPesPackets);
  Count(DemuxStats::kParserPackets);
  if (packet.payloadLength == 0 || !packet.payload) return S_OK;
  // Done before the unit start check, so a damaged unit is discarded rather than delivered as
  // complete. Without a new unit start, the remaining payload is ignored until one comes.
  if (transportError || discontinuity) {
    AbortBuffer();
    DropPesPacket();
  }
  if (unitStart) {
    // The end of the previous PES packet.
    if (Holding()) DeliverHeld(resync);
    // Cleared only after the delivery above, which still needs the times of the previous PES
    // packet.
    hasTimes_ = false;
    DropPesPacket();
  }
  HRESULT hr = RunPayload(packet.payload, packet.payloadLength, unitStart, resync);
  if (FAILED(hr)) {
    Count(DemuxStats::kPesErrors);
    AbortBuffer();
    DropPesPacket();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CMpeg2PESStreamParser::RunPayload(const uint8_t* data, uint32_t length, bool unitStart, ResyncRequest* resync) {
  if (payload_ == Payload::kWaitUnitStart) {
    if (!unitStart) return S_OK;
    payload_ = Payload::kHeader;
    headerState_ = Header::kStart;
    headerDataLength_ = 0;
    headerComplete_ = false;
    consumed_ = 0;
  }
  if (payload_ == Payload::kHeader) {
    HeaderResult result = RunHeader(data, length, resync);
    if (result == kHeaderFailed) return E_FAIL;
    if (result == kHeaderIncomplete) return S_OK;
    // 0xBE is the padding stream, which has no data to deliver.
    if (result == kHeaderDrop || streamId_ == 0xBE) {
      DropPesPacket();
      return S_OK;
    }
    // Until a first timed delivery has succeeded, PES packets are dropped as long as the clock has
    // no time base to convert against.
    if (!timeStampedDone_ && !clock_->IsTimeBaseKnown(clockHandle_)) {
      hasTimes_ = false;
      DropPesPacket();
      Count(DemuxStats::kAbortedUnits);
      return S_OK;
    }
    payload_ = Payload::kSubStream;
    skipped_ = 0;
  }
  if (payload_ == Payload::kSubStream) {
    // The filter is compared with the first byte after the header, before anything is skipped.
    // With filter 0x80 and offset 4, that byte must be 0x80 and is itself one of the 4 skipped.
    if (subStreamFilter_ != kNoFilter && skipped_ == 0 && length > 0 && data[0] != subStreamFilter_) {
      hasTimes_ = false;
      DropPesPacket();
      return S_OK;
    }
    // The skip can span packets: with offset 4 and 1 byte left, 1 is skipped now and 3 in the next
    // packet.
    uint32_t skip = dataOffset_ - skipped_;
    if (skip > length) skip = length;
    data += skip;
    length -= skip;
    skipped_ += skip;
    // Skipped sub-stream bytes belong to the PES packet: without them it would never complete.
    consumed_ += skip;
    if (skipped_ < dataOffset_) return S_OK;
    payload_ = Payload::kCopy;
  }
  uint32_t copied = CopyPayload(data, length, resync);
  consumed_ += copied;
  // Bytes that could not be copied fail the whole PES packet; ProcessPacket then drops it.
  if (copied < length) return E_FAIL;
  // A PES packet that may have been declined by the delivery is over already.
  if (payload_ == Payload::kCopy && pesPacketLength_ != 0 && consumed_ >= pesPacketLength_ + 6 && Holding() &&
      Filled() > 0) {
    // PES_packet_length does not count the first 6 bytes, so a length of 2000 is complete at 2006
    // consumed. A length of 0 means unbounded, and such a packet ends at the next unit start.
    DeliverHeld(resync);
    DropPesPacket();
  }
  return S_OK;
}

// upTo is a position in header_, not a byte count. With upTo 6 and 4 bytes available, 4 are taken
// now and 2 on the next call; data and length advance past them.
uint32_t CMpeg2PESStreamParser::TakeHeader(const uint8_t*& data, uint32_t& length, uint32_t upTo) {
  uint32_t take = upTo > headerWrite_ ? upTo - headerWrite_ : 0;
  if (take > length) take = length;
  std::memcpy(header_ + headerWrite_, data, take);
  headerWrite_ += take;
  data += take;
  length -= take;
  consumed_ += take;
  return take;
}

CMpeg2PESStreamParser::HeaderResult CMpeg2PESStreamParser::RunHeader(const uint8_t*& data, uint32_t& length,
                                                                     ResyncRequest* resync) {
  if (headerState_ == Header::kStart) {
    headerWrite_ = 0;
    headerDataLength_ = 0;
    headerState_ = Header::kFixedPart;
  }
  if (headerState_ == Header::kFixedPart) {
    TakeHeader(data, length, 6);
    if (headerWrite_ < 6) return kHeaderIncomplete;
    prefix_ = uint32_t(header_[0]) << 16 | uint32_t(header_[1]) << 8 | header_[2];
    if (prefix_ != 1) return kHeaderFailed;
    streamId_ = header_[3];
    pesPacketLength_ = uint32_t(header_[4]) << 8 | header_[5];
    // These streams have their payload right after byte 6, so no flags or time stamps are read.
    if (PsHasNoOptionalHeader(uint8_t(streamId_))) {
      headerComplete_ = true;
      return kHeaderComplete;
    }
    headerState_ = Header::kFlags;
  }
  if (headerState_ == Header::kFlags) {
    TakeHeader(data, length, 9);
    if (headerWrite_ < 9) return kHeaderIncomplete;
    ptsDtsFlags_ = header_[7] >> 6;
    headerDataLength_ = header_[8];
    if (headerDataLength_ == 0) {
      headerComplete_ = true;
      return kHeaderComplete;
    }
    headerState_ = Header::kHeaderData;
  }
  uint32_t need = 9 + headerDataLength_;
  // Checked before copying, so a long header cannot run past header_.
  if (need > kHeaderCapacity) return kHeaderFailed;
  TakeHeader(data, length, need);
  if (headerWrite_ < need) return kHeaderIncomplete;
  headerComplete_ = true;
  return RunTimeStamps(resync);
}

CMpeg2PESStreamParser::HeaderResult CMpeg2PESStreamParser::RunTimeStamps(ResyncRequest* resync) {
  // The PTS sits in header bytes 9-13; PES_header_data_length must cover them.
  if (!(ptsDtsFlags_ & 2) || headerDataLength_ < 5) return kHeaderComplete;
  // '0010' or '0011', PTS[32..30], marker, PTS[29..15], marker, PTS[14..0], marker.
  BoundedReader r(header_ + 9, 5);
  r.Bits(4);
  // The bytes 21 00 05 BF 21 (hex) give 0, 2 and 24464, so the PTS is 2 x 32768 + 24464 = 90000,
  // one second at 90 kHz.
  uint64_t pts = uint64_t(r.Bits(3)) << 30;
  r.Bits(1);
  pts |= uint64_t(r.Bits(15)) << 15;
  r.Bits(1);
  pts |= r.Bits(15);
  Store(IsVideo(streamId_) ? DemuxStats::kLastVideoPts : DemuxStats::kLastAudioPts, pts);
  int64_t start = -1, stop = -1;
  int32_t discontinuity = 0;
  clock_->ConvertPTS(clockHandle_, uint32_t(streamId_), pts, resync, &start, &stop, &discontinuity);
  if (resyncPending_) {
    // After a resync, PES packets are dropped until one converts to a time later than the last
    // delivered start less the window. Those without a PTS return earlier and are declined by
    // PrepareDelivery instead.
    if (start == -1 || start <= lastDeliveredStart_ - kResyncWindow) return kHeaderDrop;
    resyncPending_ = false;
    discontinuityMark_ = true;
  }
  // Only audio stream ids, 0xC0 to 0xDF, pass the clock's discontinuity on to the output.
  if (discontinuity && streamId_ >= 0xC0 && streamId_ <= 0xDF) discontinuityMark_ = true;
  hasTimes_ = true;
  start_ = start;
  stop_ = stop;
  return kHeaderComplete;
}

bool CMpeg2PESStreamParser::PrepareDelivery(uint8_t*, uint32_t) {
  // The first delivery, and the first after a resync, must carry a valid time and is marked as a
  // discontinuity.
  if (!timeStampedDone_) {
    if (!hasTimes_ || start_ == -1) {
      DropPesPacket();
      return false;
    }
    discontinuityMark_ = true;
  }
  // -1 means the conversion gave no time. Adding the offset would make it look valid, so the data
  // goes out untimed.
  if (hasTimes_ && start_ == -1) hasTimes_ = false;
  if (hasTimes_) {
    int64_t offset = IsVideo(streamId_) ? appliedVideoOffset_ : appliedAudioOffset_;
    start_ += offset;
    stop_ += offset;
  }
  return true;
}

void CMpeg2PESStreamParser::OnDelivered(HRESULT hr) {
  // A failed or untimed delivery changes nothing, so the parser keeps waiting for its first timed
  // one.
  if (hasTimes_ && SUCCEEDED(hr)) {
    timeStampedDone_ = true;
    lastDeliveredStart_ = start_;
  }
}
