#include <algorithm>
#include <array>
#include <cstring>

#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/store/remove_stale_events.h"

namespace {

uint32_t CountEitTables(const MgtSection& mgt) {
  uint32_t count = 0;
  for (const MgtTable& table : mgt.tables) count += IsMgtEit(table.table_type) ? 1 : 0;
  return count;
}

// The master guide table the graph keeps, decoded, when it came on this multiplex.
bool DecodeKeptMgt(CITableTarget& graph, const MultiplexId& multiplex, MgtSection& mgt) {
  const uint8_t* kept = graph.KeptMgt();
  if (kept[0] == 0 || !(graph.keptMgtMultiplex == multiplex)) return false;
  const size_t length = std::min<size_t>(SectionLength(kept) + kShortHeaderSize, kKeptMgtSize);
  return DecodeMgt(kept, length, mgt);
}

// Whether an MGT entry of this table_type says where sections of this table_id are sent.
bool EntryPlaces(uint16_t tableType, uint8_t tableId) {
  if (tableId == kTableIdAtscEit) return IsMgtEit(tableType);
  return tableType == kMgtChannelEtt || IsMgtEventEtt(tableType);
}

}  // namespace

uint32_t KeptEitCount(CITableTarget& graph, const MultiplexId& multiplex) {
  MgtSection mgt;
  return DecodeKeptMgt(graph, multiplex, mgt) ? CountEitTables(mgt) : 0;
}

bool KeptMgtPlaces(CITableTarget& graph, const MultiplexId& multiplex, uint8_t tableId, uint16_t pid) {
  MgtSection mgt;
  if (!DecodeKeptMgt(graph, multiplex, mgt)) return true;
  bool listsAny = false;
  for (const MgtTable& table : mgt.tables) {
    if (!EntryPlaces(table.table_type, tableId)) continue;
    if (table.table_type_PID == pid) return true;
    listsAny = true;
  }
  // An MGT that lists no EIT at all moved none (ParseMgt keeps their events): EITs are read where
  // they come. No ETT listed is a station without extended texts.
  return !listsAny && tableId == kTableIdAtscEit;
}

void ParseMgt(CITableTarget& graph, const MgtSection& mgt, std::span<const uint8_t> section,
              const MultiplexId& multiplex) {
  uint8_t* kept = graph.KeptMgt();
  if (kept[0] != 0 && graph.keptMgtMultiplex == multiplex && SectionVersion(kept) == mgt.header.version_number) return;
  if (section.size() > kKeptMgtSize) return;
  std::memcpy(kept, section.data(), section.size());
  graph.keptMgtMultiplex = multiplex;

  const uint32_t eitCount = CountEitTables(mgt);
  {
    PidListGuard lock(graph);
    SortedList<PsiPidEntry>& pids = graph.PsiPids();
    FreeCircularList(pids);
    std::array<uint16_t, decltype(mgt.tables)::capacity()> eitPids;
    size_t eitPidCount = 0;
    for (const MgtTable& table : mgt.tables) {
      if (table.table_type == kMgtChannelEtt || IsMgtEventEtt(table.table_type)) {
        AddPsiPid(pids, table.table_type_PID, kTableIdEtt);
      } else if (IsMgtEit(table.table_type)) {
        // Takes ChannelListLock under the PID list lock: the allowed order.
        RemoveStaleEvents(table.table_type_PID, table.table_type_version_number, multiplex);
        AddPsiPid(pids, table.table_type_PID, kTableIdAtscEit);
        eitPids[eitPidCount++] = table.table_type_PID;
      }
    }
    // An EIT moved to another PID: what came on the old one is as stale as an older version. A
    // table that lists no EIT at all (A/65 asks for EIT-0 to EIT-3) tells nothing about where
    // they went: it moves none, and the guide stays.
    if (eitPidCount != 0) RemoveUnlistedEitEvents({eitPids.data(), eitPidCount}, multiplex);
    graph.SetEitCount(eitCount);
  }

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* channel = walk.TakeNext())
    if (multiplex.Holds(channel->record)) channel->record.eitCount = eitCount;
}
