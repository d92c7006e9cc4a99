#include "tables/sections/section_store.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

struct ProgramPids {
  bool found = false;  // the program's PMT was found
  uint32_t video = kNoPid, audio = kNoPid, pcr = kNoPid;
  int16_t videoType = 0, audioType = 0;
};

bool IsVideo(uint8_t streamType) { return streamType == 0x02 || streamType == 0x1B || streamType == 0x80; }
bool IsAudio(uint8_t streamType) { return streamType == 0x81 || streamType == 0x11; }

bool IsStored(int64_t key, uint8_t physicalChannel, uint16_t pid, uint8_t tableId) {
  return SectionKeyPhysical(key) == physicalChannel && SectionKeyPid(key) == pid && SectionKeyTableId(key) == tableId;
}

// The PMT PID of a program from the first stored PAT of the physical channel.
bool FindPmtPid(uint8_t physicalChannel, uint16_t programNumber, uint16_t& pmtPid) {
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    if (!IsStored(node->link.key, physicalChannel, kPidPat, kTableIdPat)) continue;
    PatSection pat;
    if (!DecodePat(node->section, node->length, pat)) return false;
    for (const PatProgram& program : pat.programs) {
      if (program.program_number == programNumber) {
        pmtPid = program.PID;
        return true;
      }
    }
    return false;
  }
  return false;
}

// The program's elementary PIDs from its newest stored PMT: programs that share a PMT PID are
// told apart by the PMT's program_number, and only checked PMTs are read.
ProgramPids FindProgramPids(uint8_t physicalChannel, uint16_t programNumber) {
  ProgramPids pids;
  uint16_t pmtPid;
  if (!FindPmtPid(physicalChannel, programNumber, pmtPid)) return pids;
  const SectionNode* newest = nullptr;
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    if (!IsStored(node->link.key, physicalChannel, pmtPid, kTableIdPmt)) continue;
    if (SectionHeaderOf(node->section, node->length).table_id_extension != programNumber) continue;
    if (newest && node->sequence < newest->sequence) continue;
    if (ValidatePmt(node->section, node->length)) newest = node;
  }
  PmtSection pmt;
  if (!newest || !DecodePmt(newest->section, newest->length, pmt)) return pids;
  pids.found = true;
  pids.pcr = pmt.PCR_PID;
  bool video = false, audio = false;
  for (const PmtStream& stream : pmt.streams) {
    if (!video && IsVideo(stream.stream_type)) {
      video = true;
      pids.video = stream.elementary_PID;
      pids.videoType = stream.stream_type;
    } else if (!audio && IsAudio(stream.stream_type)) {
      audio = true;
      pids.audio = stream.elementary_PID;
      pids.audioType = stream.stream_type;
    }
  }
  return pids;
}

ChannelNode* FindChannel(ChannelKey key) {
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext())
    if (node->link.key == key.SortKey()) return node;
  return nullptr;
}

// The fields every accepted table sets, on a new record and on an existing one alike.
void SetFromTable(ChannelRecord& rec, const VctSection& vct, const VctChannel& entry, ChannelKey key,
                  uint8_t channelMap, uint8_t modulation) {
  // The 7 units of short_name and a NUL; the units after it keep what the record held.
  for (int k = 0; k < 7; ++k) rec.name[k] = entry.short_name[k];
  rec.name[7] = 0;
  rec.tune = TuneRequest{};
  rec.tune.key = key;
  rec.tune.channelMap = channelMap;
  rec.tune.modulation = modulation;
  rec.sourceId = entry.source_id;
  rec.vctVersion = vct.header.version_number;
  rec.carrierFrequency = int32_t(entry.carrier_frequency);
  rec.hidden = entry.hidden;
  rec.hideGuide = entry.hide_guide;
  rec.accessControlled = entry.access_controlled;
  rec.modulationMode = entry.modulation_mode;
  rec.serviceType = entry.service_type;
  // The program and transport stream go with the PIDs taken from that program.
  rec.channelTsid = entry.channel_TSID;
  rec.programNumber = int16_t(entry.program_number);
}

void SetPids(ChannelRecord& rec, const ProgramPids& pids) {
  rec.videoPid = pids.video;
  rec.audioPid = pids.audio;
  rec.videoStreamType = pids.videoType;
  rec.audioStreamType = pids.audioType;
  rec.pcrPid = pids.pcr;
}

}  // namespace

void ParseVct(CITableTarget& graph, const VctSection& vct, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation) {
  for (const VctChannel& entry : vct.channels) {
    if (entry.modulation_mode == 0x01) continue;  // analogue
    const ProgramPids pids = FindProgramPids(physicalChannel, entry.program_number);
    const ChannelKey key = ChannelKey::FromVct(entry.major_channel_number, entry.minor_channel_number, physicalChannel);

    ChannelAddGuard addLock(graph);
    ChannelListGuard listLock;
    if (ChannelNode* found = FindChannel(key)) {
      SetFromTable(found->record, vct, entry, key, channelMap, modulation);
      // An existing channel keeps its PIDs until its program's PMT has been seen.
      if (pids.found) SetPids(found->record, pids);
      continue;
    }
    if (graph.ScanChannel() == 0) continue;

    ChannelRecord fresh{};
    SetFromTable(fresh, vct, entry, key, channelMap, modulation);
    SetPids(fresh, pids);
    fresh.enabled = 1;
    fresh.cvctOrPat = vct.header.table_id == kTableIdCvct ? 1 : 0;
    if (ChannelNode* node = NewChannelNode(fresh)) ChannelList.Insert(node);
  }
}

bool ParseVct(CITableTarget& graph, const uint8_t* section, size_t length, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation) {
  VctSection vct;
  if (!DecodeVct(section, length, vct) || !CheckVct(vct)) return false;
  ParseVct(graph, vct, physicalChannel, channelMap, modulation);
  return true;
}
