// Transport streams: maps the PAT, one PMT per program, each program's PCR feed and elementary
// PIDs, and gives the push clock the PCR of the program that carries the newest elementary
// stream it was asked to time.
#pragma once

#include <cstdint>
#include <mutex>

#include "demux/generic_map.h"
#include "demux/heap_array.h"
#include "demux/pcr_record_buffer_source.h"
#include "demux/psi_section_buffer_source.h"
#include "demux/stream_content_manager.h"

class CTSProgram;

// One PID the manager knows.
struct PidEntry {
  static constexpr uint32_t kPat = 0x80000000;
  static constexpr uint32_t kPmt = 0x40000000;
  static constexpr uint32_t kPcr = 0x20000000;

  PidEntry* next = nullptr;  // free list
  uint32_t pid = 0;
  uint32_t kind = 0;  // one of the above, or an elementary stream's stream_type
  int32_t programNumber = -1;
};

class CTSContentManager : public CMpeg2StreamContentManager, public CIPCRValueNotify, public CISectionEventCallback {
 public:
  CTSContentManager(CIInternalStreamMapper* mapper, DemuxStats* stats, CMPEG2PushClock* clock, HRESULT* hr);
  ~CTSContentManager() override;

  // CIAVStreamNotify
  HRESULT AddAVStream(uint32_t id) override;
  void RemoveAVStream(uint32_t id) override;
  void StopClockReference() override;
  HRESULT StartClockReference() override;
  // The PAT section source's delivery.
  HRESULT OnSection(const uint8_t* section, uint32_t length, const uint8_t* previous, uint32_t previousLength) override;
  // An unselected PCR feed delivered: try the selection again.
  HRESULT NewPCRValue(uint64_t value, bool discontinuity, int32_t position, ResyncRequest* resync) override;

  // For the programs.
  PidEntry* TakePidEntry(uint32_t pid, uint32_t kind, int32_t programNumber);
  void GivePidEntry(PidEntry* entry);
  HRESULT AddToPidMap(PidEntry* entry) { return pidMap_.Set(reinterpret_cast<uintptr_t>(entry), entry->pid); }
  void RemoveFromPidMap(PidEntry* entry) { pidMap_.RemoveValue(entry->pid, reinterpret_cast<uintptr_t>(entry)); }
  HRESULT AddPcrSource(CPCRValue* source);
  void TakePcrSource(CPCRValue* source);
  CIInternalStreamMapper* Mapper() const { return mapper_; }
  DemuxStats* Stats() const { return stats_; }

  // For tests.
  CTSProgram* FindProgram(uint32_t programNumber);
  uint32_t ProgramCount() { return programs_.Count(); }
  int32_t SelectedPcrPid() const { return selectedPcrPid_; }
  bool PidKnown(uint32_t pid) { return SUCCEEDED(pidMap_.Find(pid, nullptr)); }
  uint32_t PidEntries() { return pidMap_.Count(); }

 private:
  struct EsNode {
    uint32_t id = 0;
    EsNode* prev = nullptr;
    EsNode* next = nullptr;
    EsNode* poolPrev = nullptr;
    EsNode* poolNext = nullptr;
    NodePool<EsNode, 5>::Block* owner = nullptr;
  };
  bool Select();
  void DeleteProgram(CTSProgram* program);
  HRESULT LoadPat(const uint8_t* section, uint32_t length);
  HRESULT ComparePat(const uint8_t* section, uint32_t length, const uint8_t* previous, uint32_t previousLength);
  void UnlinkEsNode(EsNode* node);

  CMPEG2PSISectionBufferSource* patSource_ = nullptr;
  CDemuxBaseParser* patParser_ = nullptr;
  PidEntry* freeEntries_ = nullptr;
  PidEntry* patEntry_ = nullptr;
  bool selectionPending_ = true;
  int32_t selectedPcrPid_ = -1;
  NodePool<EsNode, 5> esPool_;
  EsNode* esList_ = nullptr;  // newest first
  std::recursive_mutex lock_;
  StreamMap programs_;
  StreamMap comparedPrograms_;
  StreamPIDMap pidMap_;
  CHeapArray pcrSources_;
};
