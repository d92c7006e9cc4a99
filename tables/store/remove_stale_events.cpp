#include "tables/store/remove_stale_events.h"

#include <algorithm>
#include <cstdlib>

#include "common/psi_section.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

// On every channel of the multiplex, drops the ATSC events `stale` picks.
template <typename Stale>
void RemoveAtscEvents(const MultiplexId& multiplex, Stale stale) {
  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (!multiplex.Holds(channel->record)) continue;
    // The walk has moved past each node before it is freed, so it simply goes on.
    SortedList<EventRecord>::Walk events(channel->events);
    while (EventRecord* event = events.TakeNext()) {
      if (event->tableId != kTableIdAtscEit || !stale(*event)) continue;
      channel->events.Remove(event);
      std::free(event);
    }
  }
}

}  // namespace

void RemoveStaleEvents(uint16_t eitPid, uint8_t version, const MultiplexId& multiplex) {
  RemoveAtscEvents(multiplex,
                   [&](const EventRecord& event) { return event.eitPid == eitPid && event.version != version; });
}

void RemoveUnlistedEitEvents(std::span<const uint16_t> eitPids, const MultiplexId& multiplex) {
  RemoveAtscEvents(multiplex, [&](const EventRecord& event) {
    return std::find(eitPids.begin(), eitPids.end(), event.eitPid) == eitPids.end();
  });
}
