#include "tables/store/remove_stale_events.h"

#include <algorithm>
#include <cstdlib>

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

void RemoveStaleEvents(uint16_t eitPid, uint8_t version, uint8_t physicalChannel) {
  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (channel->record.tune.key.Physical() != physicalChannel) continue;
    // The walk has moved past each node before it is freed, so it simply goes on.
    SortedList<EventRecord>::Walk events(channel->events);
    while (EventRecord* event = events.TakeNext()) {
      if (event->eitPid != eitPid || event->version == version) continue;
      channel->events.Remove(event);
      std::free(event);
    }
  }
}

void RemoveUnlistedEitEvents(std::span<const uint16_t> eitPids, uint8_t physicalChannel) {
  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (channel->record.tune.key.Physical() != physicalChannel) continue;
    SortedList<EventRecord>::Walk events(channel->events);
    while (EventRecord* event = events.TakeNext()) {
      // Only ATSC events came from an EIT-k table: source_id 0 is reserved there.
      if (event->sourceId == 0 || std::find(eitPids.begin(), eitPids.end(), event->eitPid) != eitPids.end()) continue;
      channel->events.Remove(event);
      std::free(event);
    }
  }
}
