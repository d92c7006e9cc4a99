#include "tables/store/remove_stale_events.h"

#include <algorithm>
#include <cstdlib>

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

// On every channel of the physical channel, drops the events `stale` picks.
template <typename Stale>
void RemoveEvents(uint8_t physicalChannel, Stale stale) {
  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (channel->record.tune.key.Physical() != physicalChannel) continue;
    // The walk has moved past each node before it is freed, so it simply goes on.
    SortedList<EventRecord>::Walk events(channel->events);
    while (EventRecord* event = events.TakeNext()) {
      if (!stale(*event)) continue;
      channel->events.Remove(event);
      std::free(event);
    }
  }
}

}  // namespace

void RemoveStaleEvents(uint16_t eitPid, uint8_t version, uint8_t physicalChannel) {
  RemoveEvents(physicalChannel,
               [&](const EventRecord& event) { return event.eitPid == eitPid && event.version != version; });
}

void RemoveUnlistedEitEvents(std::span<const uint16_t> eitPids, uint8_t physicalChannel) {
  // Only ATSC events came from an EIT-k table: source_id 0 is reserved there.
  RemoveEvents(physicalChannel, [&](const EventRecord& event) {
    return event.sourceId != 0 && std::find(eitPids.begin(), eitPids.end(), event.eitPid) == eitPids.end();
  });
}
