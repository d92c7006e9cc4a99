// The demultiplexer's running counters, published in a named shared-memory block that another
// process may read. Without a mapping every counting site finds no counter block.
#pragma once

#include <atomic>
#include <cstdint>

#include "demux/demux_hresult.h"
#include "demux/packet_info.h"

// A named, page-file backed mapping. The Windows build maps the real thing; tests use memory.
class CMpeg2SharedMem {
 public:
  virtual ~CMpeg2SharedMem() = default;
  // Releases any earlier view, then creates (or opens) the mapping and maps exactly `size` bytes.
  virtual HRESULT Create(const char* name, uint32_t size) = 0;
  uint8_t* View() const { return view_; }
  uint32_t Size() const { return size_; }

 protected:
  uint8_t* view_ = nullptr;
  uint32_t size_ = 0;
};

class DemuxStats {
 public:
  enum Kind : uint32_t { kNone = 0, kTransport = 1, kProgram = 2 };

  // Header offsets shared by both layouts.
  static constexpr uint32_t kTag = 0;
  static constexpr uint32_t kPackets = 8;
  static constexpr uint32_t kPesPackets = 16;
  static constexpr uint32_t kTransportErrors = 24;
  static constexpr uint32_t kUnitStarts = 32;
  static constexpr uint32_t kDiscontinuities = 40;
  static constexpr uint32_t kSyncPoints = 48;
  static constexpr uint32_t kParserPackets = 56;
  static constexpr uint32_t kUnitsDelivered = 64;
  static constexpr uint32_t kAbortedUnits = 72;
  static constexpr uint32_t kAbortedBytes = 80;
  static constexpr uint32_t kInputSamples = 88;
  static constexpr uint32_t kOutputSamples = 96;
  // Parser fields in the header space both layouts leave open.
  static constexpr uint32_t kLastVideoPts = 104;
  static constexpr uint32_t kLastAudioPts = 112;
  static constexpr uint32_t kSectionErrors = 120;
  static constexpr uint32_t kPesErrors = 128;
  // Transport only.
  static constexpr uint32_t kSectionPackets = 264;
  static constexpr uint32_t kSyncSearches = 272;
  static constexpr uint32_t kCarryOverPasses = 280;
  // Program only.
  static constexpr uint32_t kPackHeaders = 264;
  static constexpr uint32_t kSystemHeaders = 272;
  static constexpr uint32_t kStreamMaps = 280;
  static constexpr uint32_t kDirectories = 288;
  static constexpr uint32_t kProgramBytes = 296;

  // Per-PID entry (transport).
  static constexpr uint32_t kPidPackets = 0;
  static constexpr uint32_t kPidTransportErrors = 8;
  static constexpr uint32_t kPidUnitStarts = 16;
  static constexpr uint32_t kPidDiscontinuities = 24;
  static constexpr uint32_t kPidParserPackets = 32;
  static constexpr uint32_t kPidUnitsDelivered = 40;
  // Per-stream-id entry (program).
  static constexpr uint32_t kIdUnits = 0;
  static constexpr uint32_t kIdParserPackets = 8;
  static constexpr uint32_t kIdUnitsDelivered = 16;
  static constexpr uint32_t kIdBytes = 24;

  static constexpr uint32_t kTransportSize = 393528;
  static constexpr uint32_t kProgramSize = 8496;
  static constexpr uint32_t kTransportHeader = 312;
  static constexpr uint32_t kProgramHeader = 304;
  static constexpr const char* kTransportName = "MPEG2_DEMULTIPLEXER_STATS_TRANSPORT";
  static constexpr const char* kProgramName = "MPEG2_DEMULTIPLEXER_STATS_PROGRAM";

  DemuxStats();
  DemuxStats(const DemuxStats&) = delete;
  DemuxStats& operator=(const DemuxStats&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();

  uint8_t* Counters() const { return counters_; }
  uint8_t* TransportCounters() const { return transport_; }
  uint8_t* ProgramCounters() const { return program_; }
  uint32_t Kind() const { return kind_; }
  uint32_t Size() const { return size_; }

  void ResetCounters();
  // Mapper-side counting: a transport packet (id = its PID) or a program piece (id = stream id).
  void CountPacket(const PacketInfo& packet, uint32_t id);
  void CountStreamId(uint32_t streamId, uint32_t length);
  // One packet of a PID (transport) or stream id (program) given to a counting parser.
  void CountParserPacket(uint32_t id) { AddEntry(id, kind_ == kTransport ? kPidParserPackets : kIdParserPackets); }

  // Adds to a header field; nothing without a counter block.
  void Add(uint32_t offset, uint64_t value = 1) {
    if (counters_) Field(offset) += value;
  }
  // Stores a value (a last PTS, a clock reading).
  void Set(uint32_t offset, uint64_t value) {
    if (counters_) Field(offset) = value;
  }
  // Adds to a field of a PID's (transport) or stream id's (program) entry.
  void AddEntry(uint32_t id, uint32_t offset, uint64_t value = 1);
  uint64_t Read(uint32_t offset) const { return counters_ ? Field(offset) : 0; }
  uint64_t ReadEntry(uint32_t id, uint32_t offset) const;

  // Takes ownership of `memory`, whose view holds `kind`'s layout.
  void Attach(CMpeg2SharedMem* memory, uint32_t kind);

 private:
  ~DemuxStats();
  uint64_t& Field(uint32_t offset) const { return *reinterpret_cast<uint64_t*>(counters_ + offset); }
  int64_t EntryOffset(uint32_t id) const;

  uint8_t* counters_ = nullptr;
  uint8_t* transport_ = nullptr;
  uint8_t* program_ = nullptr;
  uint32_t kind_ = kNone;
  uint32_t size_ = 0;
  std::atomic<uint32_t> refs_{1};
  uint8_t expectedContinuity_[8192];
  CMpeg2SharedMem* sharedMem_ = nullptr;
};

// Maps the counters of `kind` when statistics are enabled; `makeMemory` makes the (platform)
// shared-memory object. Its failure leaves the block without counters.
HRESULT CreateStatsSharedMemory(DemuxStats* stats, bool enabled, uint32_t kind, CMpeg2SharedMem* (*makeMemory)());
