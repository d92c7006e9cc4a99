#include <cstring>

#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/store/remove_stale_events.h"

void ParseMgt(CITableTarget& graph, const MgtSection& mgt, std::span<const uint8_t> section, uint8_t physicalChannel) {
  uint8_t* kept = graph.KeptMgt();
  if (kept[0] != 0 && SectionVersion(kept) == mgt.header.version_number) return;
  if (section.size() > kKeptMgtSize) return;
  std::memcpy(kept, section.data(), section.size());

  uint32_t eitCount = 0;
  {
    PidListGuard lock(graph);
    SortedList<PsiPidEntry>& pids = graph.PsiPids();
    FreeCircularList(pids);
    for (const MgtTable& table : mgt.tables) {
      if (table.table_type == kMgtChannelEtt || IsMgtEventEtt(table.table_type)) {
        AddPsiPid(pids, table.table_type_PID, kTableIdEtt);
      } else if (IsMgtEit(table.table_type)) {
        ++eitCount;
        // Takes ChannelListLock under the PID list lock: the allowed order.
        RemoveStaleEvents(table.table_type_PID, table.table_type_version_number, physicalChannel);
        AddPsiPid(pids, table.table_type_PID, kTableIdAtscEit);
      }
    }
    graph.SetEitCount(eitCount);
  }

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* channel = walk.TakeNext())
    if (channel->record.Key().Physical() == physicalChannel) channel->record.eitCount = eitCount;
}
