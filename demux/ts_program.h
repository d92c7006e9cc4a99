// One program of a transport stream's PAT: its PMT mapping, its PCR feed and its elementary
// PIDs, kept up to date from each new version of its PMT.
#pragma once

#include <cstdint>

#include "demux/generic_map.h"
#include "demux/ts_content_manager.h"

class CTSProgram : public CISectionEventCallback {
 public:
  CTSProgram(CTSContentManager* manager, DemuxStats* stats);
  ~CTSProgram() override;
  CTSProgram(const CTSProgram&) = delete;
  CTSProgram& operator=(const CTSProgram&) = delete;

  HRESULT MapPmt(uint32_t programNumber, uint32_t pmtPid);
  // Removes the PMT, PCR and elementary-stream mappings.
  void DeleteMappings();
  HRESULT OnSection(const uint8_t* section, uint32_t length, const uint8_t* previous, uint32_t previousLength) override;

  uint32_t ProgramNumber() const { return programNumber_; }
  int32_t PmtPid() const { return pmtPid_; }
  int32_t PcrPid() const { return pcrPid_; }
  CPCRValue* PcrFeed() const { return pcrValue_; }
  bool HasElementaryPid(uint32_t pid);
  uint32_t ElementaryPids();

 private:
  HRESULT SetPcrPid(uint32_t pid);
  void ClearPcrFeed();
  // Brings the elementary-stream map to the section's list: entries kept, added and removed.
  HRESULT ApplyElementaryStreams(const uint8_t* section, uint32_t length);

  DemuxStats* stats_;
  CMPEG2PSISectionBufferSource* pmtSource_ = nullptr;
  uint32_t programNumber_ = 0;
  CTSContentManager* manager_;
  CDemuxBaseParser* pmtParser_ = nullptr;
  CDemuxBaseParser* pcrParser_ = nullptr;
  CPCRValue* pcrValue_ = nullptr;
  int32_t pmtPid_ = -1;
  int32_t pcrPid_ = -1;
  PidEntry pcrEntry_;
  PidEntry* pmtEntry_ = nullptr;
  StreamMap streams_;   // PID to PidEntry: the PMT's own entry and the elementary streams
  StreamMap compared_;  // while two sections are compared
};
