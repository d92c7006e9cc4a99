// The records of the process-wide channel list, in list order, read under its lock.
#pragma once

#include <vector>

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

inline std::vector<ChannelRecord> ChannelRecords() {
  std::vector<ChannelRecord> out;
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (const ChannelNode* node = walk.TakeNext()) out.push_back(node->record);
  return out;
}
