/*
 * Keeps the shared channel list: stored payloads become nodes, and the nodes' records go back out
 * for saving. Loading prepares a local copy before taking the lock, then searches and inserts
 * under it. Freeing unlinks each node before releasing it.
 */
#include "tables/store/channel_list.h"

#include <cstring>

#include "tables/store/channel_list_lock.h"

SortedList<ChannelNode> ChannelList;

ChannelLoad LoadChannelRecord(const uint8_t* payload, size_t size) {
  if (!payload || size != sizeof(ChannelRecord)) return ChannelLoad::BadSize;
  ChannelRecord record;
  std::memcpy(&record, payload, sizeof record);
  record.eitCount = 0;
  // Every reader treats the name as a terminated string; a damaged file must not make it run on.
  record.name[15] = 0;

  // Held across both the search and the insert, so no other thread can add the same key in
  // between.
  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext()) {
    if (node->record.tune.key == record.tune.key) return ChannelLoad::Duplicate;
  }
  ChannelNode* node = NewChannelNode(record);
  if (!node) return ChannelLoad::OutOfMemory;
  ChannelList.Insert(node);
  return ChannelLoad::Added;
}

void SaveChannelRecords(void (*write)(const ChannelRecord& record, void* context), void* context) {
  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext()) write(node->record, context);
}

void FreeChannelList() {
  ChannelListGuard guard;
  // Starts again from the head each time, because the node just handled is gone.
  while (ChannelNode* node = ChannelList.First()) {
    ChannelList.Remove(node);
    FreeChannelNode(node);
  }
  ChannelList.cursor = nullptr;
}
