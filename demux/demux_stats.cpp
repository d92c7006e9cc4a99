/*
 * Counts packets, errors and stream ids directly in a mapped counter block.
 * CreateStatsSharedMemory makes and checks the mapping, then Attach takes it over, selects the
 * layout and clears it; before that the counting methods return without effect. The expected
 * continuity counters live in the object, outside the shared block, and are reset together with
 * it.
 */
#include "demux/demux_stats.h"

#include <cstring>

DemuxStats::DemuxStats() { std::memset(expectedContinuity_, 0xFF, sizeof expectedContinuity_); }

DemuxStats::~DemuxStats() { delete sharedMem_; }

uint32_t DemuxStats::Release() {
  // The new count is kept in a local because refs_ no longer exists after the delete.
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

void DemuxStats::Attach(CMpeg2SharedMem* memory, uint32_t kind) {
  delete sharedMem_;
  sharedMem_ = memory;
  counters_ = memory->View();
  size_ = memory->Size();
  transport_ = kind == kTransport ? counters_ : nullptr;
  program_ = kind == kProgram ? counters_ : nullptr;
  kind_ = kind;
  ResetCounters();
}

void DemuxStats::ResetCounters() {
  if (!counters_) return;
  std::memset(counters_, 0, size_);
  std::memset(expectedContinuity_, 0xFF, sizeof expectedContinuity_);
  // The memset above cleared the tag too, so it has to be written afterwards.
  const uint8_t tag[8] = {2, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(counters_ + kTag, tag, sizeof tag);
}

// The last transport entry starts at 312 + 8191 * 48 = 393480, and its 48 bytes end exactly at
// kTransportSize. An id outside the layout gives -1, which AddEntry ignores and ReadEntry reports
// as 0.
int64_t DemuxStats::EntryOffset(uint32_t id) const {
  if (kind_ == kTransport && id < 8192) return kTransportHeader + int64_t(id) * 48;
  if (kind_ == kProgram && id < 256) return kProgramHeader + int64_t(id) * 32;
  return -1;
}

void DemuxStats::AddEntry(uint32_t id, uint32_t offset, uint64_t value) {
  if (!counters_) return;
  int64_t base = EntryOffset(id);
  if (base >= 0) Field(uint32_t(base) + offset) += value;
}

uint64_t DemuxStats::ReadEntry(uint32_t id, uint32_t offset) const {
  if (!counters_) return 0;
  int64_t base = EntryOffset(id);
  return base >= 0 ? Field(uint32_t(base) + offset) : 0;
}

void DemuxStats::CountStreamId(uint32_t streamId, uint32_t length) {
  if (!counters_) return;
  AddEntry(streamId, kIdUnits);
  AddEntry(streamId, kIdBytes, length);
  switch (streamId) {
    case 0xBA:
      Add(kPackHeaders);
      break;
    case 0xBB:
      Add(kSystemHeaders);
      break;
    case 0xBC:
      Add(kStreamMaps);
      break;
    case 0xFF:
      Add(kDirectories);
      break;
    default:
      break;
  }
}

void DemuxStats::CountPacket(const PacketInfo& packet, uint32_t id) {
  if (!counters_) return;
  Add(kPackets);
  if (kind_ == kProgram) {
    // A start code with its stream id takes 4 bytes, so a shorter piece counts only in the totals.
    if (packet.packetLength >= 4) CountStreamId(id, packet.packetLength);
    Add(kProgramBytes, packet.packetLength);
    return;
  }
  // Also keeps id within expectedContinuity_ for the code below.
  if (kind_ != kTransport || id >= 8192) return;
  AddEntry(id, kPidPackets);
  if (packet.transportErrorIndicator) {
    Add(kTransportErrors);
    AddEntry(id, kPidTransportErrors);
  }
  if (packet.payloadUnitStartIndicator) {
    Add(kUnitStarts);
    AddEntry(id, kPidUnitStarts);
  }
  bool payload = packet.adaptationFieldControl == 1 || packet.adaptationFieldControl == 3;
  // The counter advances only on packets with payload, and null packets (0x1FFF) carry no
  // meaningful one. After 15 the next expected value is (15 + 1) & 0x0F = 0. The 0xFF stored at
  // reset equals no 4-bit counter, so the first payload packet of a PID counts as a discontinuity.
  if (id != 0x1FFF && payload) {
    if (expectedContinuity_[id] != packet.continuityCounter) {
      Add(kDiscontinuities);
      AddEntry(id, kPidDiscontinuities);
    }
    expectedContinuity_[id] = uint8_t((packet.continuityCounter + 1) & 0x0F);
  }
}

// S_OK does not mean that counters exist: disabled statistics or another kind attach nothing. On
// failure the new memory object is deleted and stats stays as it was.
HRESULT CreateStatsSharedMemory(DemuxStats* stats, bool enabled, uint32_t kind, CMpeg2SharedMem* (*makeMemory)()) {
  if (!enabled) return S_OK;
  uint32_t size;
  const char* name;
  if (kind == DemuxStats::kTransport) {
    size = DemuxStats::kTransportSize;
    name = DemuxStats::kTransportName;
  } else if (kind == DemuxStats::kProgram) {
    size = DemuxStats::kProgramSize;
    name = DemuxStats::kProgramName;
  } else {
    return S_OK;
  }
  CMpeg2SharedMem* memory = makeMemory ? makeMemory() : nullptr;
  if (!memory) return E_OUTOFMEMORY;
  HRESULT hr = memory->Create(name, size);
  // A view smaller than the layout would let ResetCounters write past it.
  if (SUCCEEDED(hr) && (!memory->View() || memory->Size() < size)) hr = E_FAIL;
  if (FAILED(hr)) {
    delete memory;
    return hr;
  }
  stats->Attach(memory, kind);
  return S_OK;
}
