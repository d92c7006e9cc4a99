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

HRESULT CTransportStreamMapper::Reset() {
  carryWrite_ = 0;
  state_ = 0;
  ReloadStride();
  return S_OK;
}

HRESULT CTransportStreamMapper::Process(CInputSample* sample, const uint8_t* data, uint32_t length) {
  // A raise left from before this sample (a new mapper starts raised) is served before any
  // byte is framed, so it cannot throw away a packet begun in the carry-over.
  ServiceResync();
  while (length > 0) {
    if (state_ == 0) {
      uint32_t skip = prefixLeft_ < length ? prefixLeft_ : length;
      prefixLeft_ -= skip;
      data += skip;
      length -= skip;
      if (prefixLeft_ == 0) state_ = 1;
    }
    if (state_ == 1 && length > 0) {
      if (carryWrite_ > 0) {
        if (stats_) stats_->Add(DemuxStats::kCarryOverPasses);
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
          state_ = 2;
        }
      } else {
        if (data[0] != 0x47) {
          if (stats_) stats_->Add(DemuxStats::kSyncSearches);
          const void* sync = std::memchr(data, 0x47, length);
          if (!sync) {
            state_ = 0;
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
          state_ = 2;
        } else {
          std::memcpy(carry_, data, length);
          carryWrite_ = length;
          length = 0;
        }
      }
    }
    if (state_ == 2) {
      uint32_t skip = trailerLeft_ < length ? trailerLeft_ : length;
      trailerLeft_ -= skip;
      data += skip;
      length -= skip;
      if (trailerLeft_ == 0) {
        state_ = 0;
        ReloadStride();
      }
    }
    ServiceResync();
  }
  CheckTimeouts();
  return S_OK;
}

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
  if (length == 0) return true;
  if (length > 183) return false;
  BoundedReader r(packet + 5, length);
  info->discontinuityIndicator = r.Bits(1);
  info->randomAccessIndicator = r.Bits(1);
  info->elementaryStreamPriorityIndicator = r.Bits(1);
  info->pcrFlag = r.Bits(1);
  info->opcrFlag = r.Bits(1);
  info->splicingPointFlag = r.Bits(1);
  info->transportPrivateDataFlag = r.Bits(1);
  info->adaptationFieldExtensionFlag = r.Bits(1);
  int32_t budget = int32_t(length) - 1;
  if (info->pcrFlag) {
    budget -= 6;
    if (budget < 0) return false;
    info->pcrBase = uint64_t(r.Bits(32)) << 1 | r.Bits(1);
    r.Bits(6);
    info->pcrExtension = r.Bits(9);
  }
  if (info->opcrFlag) {
    budget -= 6;
    if (budget < 0) return false;
    info->opcrBase = uint64_t(r.Bits(32)) << 1 | r.Bits(1);
    r.Bits(6);
    info->opcrExtension = r.Bits(9);
  }
  if (info->splicingPointFlag) {
    budget -= 1;
    if (budget < 0) return false;
    info->spliceCountdown = r.U8();
  }
  if (info->transportPrivateDataFlag) {
    budget -= 1;
    if (budget < 0) return false;
    info->transportPrivateDataLength = r.U8();
    budget -= int32_t(info->transportPrivateDataLength);
    if (budget < 0) return false;
    info->privateData = r.Take(info->transportPrivateDataLength);
  }
  if (info->adaptationFieldExtensionFlag) {
    budget -= 1;
    if (budget < 0) return false;
    info->adaptationFieldExtensionLength = r.U8();
    budget -= int32_t(info->adaptationFieldExtensionLength);
    if (budget < 0) return false;
    r.Skip(info->adaptationFieldExtensionLength);
  }
  if (r.Overrun()) return false;
  info->stuffingBytes = uint32_t(budget);
  info->afterOptionalFields = r.Current();
  return true;
}

void CTransportStreamMapper::ProcessPacket(CInputSample* sample, const uint8_t* packet, int32_t position) {
  PacketInfo info;
  ParseTransportHeader(packet, &info);
  uint32_t afc = info.adaptationFieldControl;
  if (afc & 2) {
    if (!ParseAdaptationField(packet, &info)) return;
    if (afc == 3 ? info.adaptationFieldLength > 182 : info.adaptationFieldLength != 183) return;
  }
  bool hasPayload = afc & 1;
  if (hasPayload) {
    uint32_t start = afc == 1 ? 4 : 5 + info.adaptationFieldLength;
    info.payload = packet + start;
    info.payloadLength = kPacketSize - start;
  }
  if (stats_ && stats_->Counters()) stats_->CountPacket(info, info.pid);

  auto* context = static_cast<CTransportStreamMapContext*>(index_.Find(info.pid));
  if (!context) return;
  uint32_t next = (info.continuityCounter + 1) & 0x0F;
  bool continuityError = info.pid != 0x1FFF && hasPayload && info.continuityCounter != context->expectedContinuity;
  bool duplicate = hasPayload && context->expectedContinuity == next;
  if (continuityError && clock_) clock_->OnStreamBreak();
  context->AddRef();
  context->Dispatch(sample, info, info.transportErrorIndicator, continuityError, duplicate,
                    info.payloadUnitStartIndicator, position, &resync_);
  if (info.pid != 0x1FFF && hasPayload) context->expectedContinuity = uint8_t(next);
  context->Release();
}
