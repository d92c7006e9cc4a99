#include "app/bda_filter_graph.h"
#include "common/bounded_reader.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/sections/section_store.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/table_handlers.h"

namespace {

struct ProgramPids {
  bool found = false;  // the program's PMT was found
  uint32_t video = kNoPid, audio = kNoPid, pcr = kNoPid;
  int16_t videoType = 0, audioType = 0;
};

// The PMT PID of a program from the first stored PAT of the physical channel.
bool FindPmtPid(uint8_t physicalChannel, uint16_t programNumber, uint16_t& pmtPid) {
  SortedList<SectionNode>::Walk walk(SectionStore);
  while (SectionNode* node = walk.TakeNext()) {
    int64_t key = node->link.key;
    if (SectionKeyPhysical(key) != physicalChannel || SectionKeyPid(key) != 0 || SectionKeyTableId(key) != 0x00)
      continue;
    if (!ValidatePat(node->section, node->length)) return false;
    const size_t entries = (SectionLength(node->section) - 6) / 4;
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* entry = node->section + 8 + 4 * i;
      if ((entry[0] << 8 | entry[1]) == programNumber) {
        pmtPid = uint16_t((entry[2] & 0x1F) << 8 | entry[3]);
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
    int64_t key = node->link.key;
    if (SectionKeyPhysical(key) != physicalChannel || SectionKeyPid(key) != pmtPid || SectionKeyTableId(key) != 0x02)
      continue;
    if (!ValidatePmt(node->section, node->length)) continue;
    if ((node->section[3] << 8 | node->section[4]) != programNumber) continue;
    if (!newest || node->sequence > newest->sequence) newest = node;
  }
  if (!newest) return pids;
  pids.found = true;
  BoundedReader r(newest->section, newest->length - 4);
  r.Skip(8);
  r.SkipBits(3);
  pids.pcr = r.Bits(13);
  r.SkipBits(4);
  r.Skip(r.Bits(12));
  bool video = false, audio = false;
  while (r.Ok() && r.Remaining() > 0) {
    uint8_t type = r.U8();
    r.SkipBits(3);
    uint32_t pid = r.Bits(13);
    r.SkipBits(4);
    r.Skip(r.Bits(12));
    if (r.Overrun()) break;
    if (!video && (type == 0x02 || type == 0x1B || type == 0x80)) {
      video = true;
      pids.video = pid;
      pids.videoType = type;
    } else if (!audio && (type == 0x81 || type == 0x11)) {
      audio = true;
      pids.audio = pid;
      pids.audioType = type;
    }
  }
  return pids;
}

}  // namespace

bool ParseVct(CBDAFilterGraph& graph, const uint8_t* section, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation) {
  const uint8_t version = (section[5] >> 1) & 0x1F;
  const size_t length = SectionLength(section) + 3;
  BoundedReader r(section, length - 4);
  r.Skip(9);
  const unsigned channels = r.U8();
  for (unsigned i = 0; i < channels && r.Ok(); ++i) {
    const uint8_t* e = r.Take(32);
    if (!e) break;
    r.Skip(size_t(e[30] & 0x03) << 8 | e[31]);
    if (r.Overrun()) break;
    const uint8_t modulationMode = e[17];
    if (modulationMode == 0x01) continue;  // analogue

    char16_t name[16] = {};
    for (int k = 0; k < 7; ++k) name[k] = char16_t(e[2 * k] << 8 | e[2 * k + 1]);
    const uint32_t major = uint32_t((e[14] & 0x0F) << 6 | e[15] >> 2);
    const uint32_t minor = uint32_t((e[15] & 0x03) << 8 | e[16]);
    const uint16_t programNumber = uint16_t(e[24] << 8 | e[25]);
    const ProgramPids pids = FindProgramPids(physicalChannel, programNumber);
    const ChannelKey key = ChannelKey::FromVct(major, minor, physicalChannel);

    CriticalSectionGuard addLock(graph.channelAddLock);
    ChannelListGuard listLock;
    ChannelNode* found = nullptr;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* node = walk.TakeNext()) {
      if (node->link.key == key.SortKey()) {
        found = node;
        break;
      }
    }

    ChannelRecord fresh{};
    ChannelRecord& rec = found ? found->record : fresh;
    for (int k = 0; k < 16; ++k) rec.name[k] = name[k];
    rec.tune = TuneRequest{};
    rec.tune.key = key;
    rec.tune.channelMap = channelMap;
    rec.tune.modulation = modulation;
    rec.sourceId = uint16_t(e[28] << 8 | e[29]);
    rec.vctVersion = version;
    rec.carrierFrequency = int32_t(uint32_t(e[18]) << 24 | e[19] << 16 | e[20] << 8 | e[21]);
    rec.hidden = (e[26] >> 4) & 1;
    rec.hideGuide = (e[26] >> 1) & 1;
    rec.accessControlled = (e[26] >> 5) & 1;
    rec.modulationMode = modulationMode;
    rec.serviceType = e[27] & 0x3F;
    // An existing channel keeps its PIDs until its program's PMT has been seen.
    if (!found || pids.found) {
      rec.videoPid = pids.video;
      rec.audioPid = pids.audio;
      rec.videoStreamType = pids.videoType;
      rec.audioStreamType = pids.audioType;
      rec.pcrPid = pids.pcr;
    }
    if (found || graph.scanChannel == 0) continue;

    fresh.enabled = 1;
    fresh.channelTsid = uint16_t(e[22] << 8 | e[23]);
    fresh.programNumber = int16_t(programNumber);
    fresh.cvctOrPat = section[0] == 0xC9 ? 1 : 0;
    if (ChannelNode* node = NewChannelNode(fresh)) ChannelList.Insert(node);
  }
  return true;
}
