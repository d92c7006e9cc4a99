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

}  // namespace

uint32_t KeptEitCount(CITableTarget& graph) {
  const uint8_t* kept = graph.KeptMgt();
  if (kept[0] == 0) return 0;
  MgtSection mgt;
  const size_t length = std::min<size_t>(SectionLength(kept) + kShortHeaderSize, kKeptMgtSize);
  return DecodeMgt(kept, length, mgt) ? CountEitTables(mgt) : 0;
}

void ParseMgt(CITableTarget& graph, const MgtSection& mgt, std::span<const uint8_t> section, uint8_t physicalChannel) {
  uint8_t* kept = graph.KeptMgt();
  if (kept[0] != 0 && SectionVersion(kept) == mgt.header.version_number) return;
  if (section.size() > kKeptMgtSize) return;
  std::memcpy(kept, section.data(), section.size());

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
        RemoveStaleEvents(table.table_type_PID, table.table_type_version_number, physicalChannel);
        AddPsiPid(pids, table.table_type_PID, kTableIdAtscEit);
        eitPids[eitPidCount++] = table.table_type_PID;
      }
    }
    // An EIT moved to another PID: what came on the old one is as stale as an older version.
    RemoveUnlistedEitEvents({eitPids.data(), eitPidCount}, physicalChannel);
    graph.SetEitCount(eitCount);
  }

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* channel = walk.TakeNext())
    if (channel->record.Key().Physical() == physicalChannel) channel->record.eitCount = eitCount;
}
