/*
 * Cuts the input into 188-byte packets, parses each header and adaptation field, and hands the
 * packet to the context registered for its PID. Process is a small state machine of prefix, packet
 * and trailer whose state lasts between calls, so a packet or a stride gap may be split over
 * several samples. After each packet it serves a re-sync raised by a consumer, and at the end of
 * the input it checks the parsers' time-outs.
 */
#include "demux/transport_stream_mapper.h"

#include <cstring>
#include <new>

#include "common/bounded_reader.h"

CTransportStreamMapper::CTransportStreamMapper(uint32_t timeoutCheckThreshold, CIInputStreamEvent* events,
                                               DemuxStats* stats, CIStreamBreakNotify* clock, CTickSource* ticks)
    : CStreamMapper(true, timeoutCheckThreshold, events, stats, clock, ticks) {
  Reset();
}

CTransportStreamMapper::~CTransportStreamMapper() { DestroyContexts(); }

CStreamMapContext* CTransportStreamMapper::CreateContext(uint32_t id) {
  return new (std::nothrow) CTransportStreamMapContext(id, this);
}

// Drops a half-collected packet and expects a prefix next. Registered contexts and their expected
// continuity counters stay as they are.
HRESULT CTransportStreamMapper::Reset() {
  carryWrite_ = 0;
  framing_ = Framing::kSkipPrefix;
  ReloadStride();
  return S_OK;
}

HRESULT CTransportStreamMapper::Process(CInputSample* sample, const uint8_t* data, uint32_t length) {
  // A raise left from before this sample (a new mapper starts raised) is served before any
  // byte is framed, so it cannot throw away a packet begun in the carry-over.
  ServiceResync();
  while (length > 0) {
    // A pending trailer state is excluded even when no trailer bytes are left, because the general
    // loop must first turn it back into the prefix state.
    if (carryWrite_ == 0 && prefixLeft_ == 0 && trailerLeft_ == 0 && framing_ != Framing::kSkipTrailer) {
      // Whole packets in place without a stride, the usual input: the passes of the general
      // loop below reduced to what they do then.
      while (length >= kPacketSize && data[0] == 0x47) {
        resync_.raised = 0;
        // The position is minus the number of bytes that follow the packet in this input: -188
        // with 376 bytes left, 0 for a packet that ends it. The carry-over branch below passes the
        // same measure.
        ProcessPacket(sample, data, int32_t(kPacketSize) - int32_t(length));
        data += kPacketSize;
        length -= kPacketSize;
        framing_ = Framing::kSkipPrefix;
        // The general loop reloads the stride after every packet, so the new sizes must take
        // effect here too, starting with the next packet's prefix.
        if ((prefixSize_ | trailerSize_) != 0) {  // a stride set meanwhile
          ReloadStride();
          ServiceResync();
          break;
        }
        ServiceResync();
      }
      if (length == 0) break;
    }
    if (framing_ == Framing::kSkipPrefix) {
      uint32_t skip = prefixLeft_ < length ? prefixLeft_ : length;
      prefixLeft_ -= skip;
      data += skip;
      length -= skip;
      if (prefixLeft_ == 0) framing_ = Framing::kPacket;
    }
    if (framing_ == Framing::kPacket && length > 0) {
      if (carryWrite_ > 0) {
        if (stats_) stats_->Add(DemuxStats::kCarryOverPasses);
        // With 100 bytes carried over, 88 more complete the packet. A shorter input is added whole
        // and the packet goes on waiting.
        uint32_t take = kPacketSize - carryWrite_;
        if (take > length) take = length;
        std::memcpy(carry_ + carryWrite_, data, take);
        carryWrite_ += take;
        data += take;
        length -= take;
        if (carryWrite_ == kPacketSize) {
          resync_.raised = 0;
          ProcessPacket(sample, carry_, -int32_t(length));
          carryWrite_ = 0;
          framing_ = Framing::kSkipTrailer;
        }
      } else {
        if (data[0] != 0x47) {
          if (stats_) stats_->Add(DemuxStats::kSyncSearches);
          // The first 0x47 is taken as the start of a packet. Without one the whole input is
          // dropped, and the next input starts with a full prefix.
          const void* sync = std::memchr(data, 0x47, length);
          if (!sync) {
            framing_ = Framing::kSkipPrefix;
            ReloadStride();
            length = 0;
            break;
          }
          uint32_t skip = uint32_t(static_cast<const uint8_t*>(sync) - data);
          data += skip;
          length -= skip;
        }
        if (length >= kPacketSize) {
          resync_.raised = 0;
          ProcessPacket(sample, data, int32_t(kPacketSize) - int32_t(length));
          data += kPacketSize;
          length -= kPacketSize;
          framing_ = Framing::kSkipTrailer;
        } else {
          // The tail begins with the sync byte, so the carry-over never needs a search. The
          // framing state stays at the packet, and the next call goes on filling from here.
          std::memcpy(carry_, data, length);
          carryWrite_ = length;
          length = 0;
        }
      }
    }
    if (framing_ == Framing::kSkipTrailer) {
      uint32_t skip = trailerLeft_ < length ? trailerLeft_ : length;
      trailerLeft_ -= skip;
      data += skip;
      length -= skip;
      if (trailerLeft_ == 0) {
        framing_ = Framing::kSkipPrefix;
        // Both counters are reloaded together, once per packet cycle, so a stride changed in the
        // middle of a packet applies after the trailer then in progress.
        ReloadStride();
      }
    }
    ServiceResync();
  }
  CheckTimeouts();
  return S_OK;
}

// Bytes 0x47 0x41 0x00 0x1A give unit start 1, PID 0x100, adaptation control 1 (payload only) and
// continuity counter 10.
void CTransportStreamMapper::ParseTransportHeader(const uint8_t* p, PacketInfo* info) {
  info->packet = p;
  info->packetLength = kPacketSize;
  info->syncByte = p[0];
  info->transportErrorIndicator = p[1] >> 7;
  info->payloadUnitStartIndicator = (p[1] >> 6) & 1;
  info->transportPriority = (p[1] >> 5) & 1;
  info->pid = uint32_t(p[1] & 0x1F) << 8 | p[2];
  info->transportScramblingControl = p[3] >> 6;
  info->adaptationFieldControl = (p[3] >> 4) & 3;
  info->continuityCounter = p[3] & 0x0F;
}

bool CTransportStreamMapper::ParseAdaptationField(const uint8_t* packet, PacketInfo* info) {
  uint32_t length = packet[4];
  info->adaptationFieldLength = length;
  // A zero length is valid: the field is then its length byte alone and has no flags to read.
  if (length == 0) return true;
  // 188 bytes less the 4 header bytes and this length byte leave 183.
  if (length > 183) return false;
  // The field after its length byte; every optional field must fit in it.
  BoundedReader field(packet + 5, length);
  info->discontinuityIndicator = field.Bits(1);
  info->randomAccessIndicator = field.Bits(1);
  info->elementaryStreamPriorityIndicator = field.Bits(1);
  info->pcrFlag = field.Bits(1);
  info->opcrFlag = field.Bits(1);
  info->splicingPointFlag = field.Bits(1);
  info->transportPrivateDataFlag = field.Bits(1);
  info->adaptationFieldExtensionFlag = field.Bits(1);
  // base(33) reserved(6) extension(9)
  auto readClock = [&field](uint64_t* base, uint32_t* extension) {
    *base = uint64_t(field.Bits(1)) << 32;
    *base |= field.Bits(32);
    // The 33, 6 and 9 bits make 48, so the reader is back on a byte boundary for the byte-sized
    // fields that follow.
    field.Bits(6);
    *extension = field.Bits(9);
  };
  if (info->pcrFlag) readClock(&info->pcrBase, &info->pcrExtension);
  if (info->opcrFlag) readClock(&info->opcrBase, &info->opcrExtension);
  if (info->splicingPointFlag) info->spliceCountdown = field.U8();
  if (info->transportPrivateDataFlag) {
    info->transportPrivateDataLength = field.U8();
    info->privateData = field.Take(info->transportPrivateDataLength);
  }
  if (info->adaptationFieldExtensionFlag) {
    info->adaptationFieldExtensionLength = field.U8();
    field.Skip(info->adaptationFieldExtensionLength);
  }
  // One check covers all the reads above: any optional part that ran past the declared length
  // makes the field invalid.
  if (field.Overrun()) return false;
  info->stuffingBytes = uint32_t(field.Remaining());
  info->afterOptionalFields = field.Current();
  return true;
}

void CTransportStreamMapper::ProcessPacket(CInputSample* sample, const uint8_t* packet, int32_t position) {
  // One record serves every packet (packets are never handled inside one another): the header
  // fields are written for each, the adaptation fields are cleared only after a packet that set
  // them. Clearing the whole record for every packet cost more than reading the header.
  PacketInfo& info = info_;
  if (adaptationRead_) {
    info = PacketInfo();
    adaptationRead_ = false;
  }
  ParseTransportHeader(packet, &info);
  info.payload = nullptr;
  info.payloadLength = 0;
  uint32_t afc = info.adaptationFieldControl;
  if (afc & 2) {
    // Set before parsing, because a field that proves invalid may already have filled part of the
    // record.
    adaptationRead_ = true;
    if (!ParseAdaptationField(packet, &info)) return;
    // With a payload the field may take at most 182 bytes, leaving one for the payload; without
    // one it must fill the packet exactly. Other packets are dropped before they are counted or
    // touch the continuity state.
    if (afc == 3 ? info.adaptationFieldLength > 182 : info.adaptationFieldLength != 183) return;
  }
  bool hasPayload = afc & 1;
  if (hasPayload) {
    // A field of 7 bytes puts the payload at offset 12 with 176 bytes; without a field it is 184
    // bytes from offset 4.
    uint32_t start = afc == 1 ? 4 : 5 + info.adaptationFieldLength;
    info.payload = packet + start;
    info.payloadLength = kPacketSize - start;
  }
  // Counted before the lookup, so packets on PIDs that have no parser are included.
  if (stats_ && stats_->Counters()) stats_->CountPacket(info, info.pid);

  auto* context = static_cast<CTransportStreamMapContext*>(index_.Find(info.pid));
  if (!context) return;
  // The counter is 4 bits wide, so 0 follows 15. Packets without payload and those of the null PID
  // 0x1FFF do not advance the expected value.
  uint32_t next = (info.continuityCounter + 1) & 0x0F;
  bool continuityError = info.pid != 0x1FFF && hasPayload && info.continuityCounter != context->expectedContinuity;
  bool duplicate = hasPayload && context->expectedContinuity == next;
  if (continuityError && clock_) clock_->OnStreamBreak();
  // Nothing reads the expected counter during the dispatch, which may end the context.
  if (info.pid != 0x1FFF && hasPayload) context->expectedContinuity = uint8_t(next);
  context->Dispatch(sample, info, info.transportErrorIndicator, continuityError, duplicate,
                    info.payloadUnitStartIndicator, position, &resync_);
}
