#include "tables/sections/section_validators.h"
#include "tables/sections/stored_program.h"
#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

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
  rec.channelTsid = entry.channel_TSID;
  rec.programNumber = int16_t(entry.program_number);
}

}  // namespace

void ParseVct(CITableTarget& graph, const VctSection& vct, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation) {
  for (const VctChannel& entry : vct.channels) {
    if (entry.modulation_mode == 0x01) continue;  // analogue
    const StoredProgram program = FindStoredProgram(physicalChannel, entry.program_number);
    const ChannelKey key = ChannelKey::FromVct(entry.major_channel_number, entry.minor_channel_number, physicalChannel);

    ChannelAddGuard addLock(graph);
    ChannelListGuard listLock;
    if (ChannelNode* found = FindChannel(key)) {
      ChannelRecord& rec = found->record;
      // The guide of another source is not this channel's: the new source's events come anew.
      if (rec.sourceId != entry.source_id) {
        FreeCircularList(found->events);
        FreeCircularList(found->texts);
      }
      // Another program's PIDs are not known until its PMT is stored; the channel's own program
      // keeps the PIDs it has until then.
      const bool otherProgram =
          uint16_t(rec.programNumber) != entry.program_number || rec.channelTsid != entry.channel_TSID;
      SetFromTable(rec, vct, entry, key, channelMap, modulation);
      if (program.found || otherProgram) SetProgramPids(rec, program);
      continue;
    }
    if (graph.ScanChannel() == 0) continue;

    ChannelRecord fresh{};
    SetFromTable(fresh, vct, entry, key, channelMap, modulation);
    SetProgramPids(fresh, program);
    fresh.enabled = 1;
    fresh.cvctOrPat = vct.header.table_id == kTableIdCvct ? 1 : 0;
    // The master guide table came before the channel existed and is not applied again.
    fresh.eitCount = KeptEitCount(graph, MultiplexId{physicalChannel, channelMap});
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
