/*
 * Passes the broadcast time to the graph before taking the channel list lock, then stamps the
 * multiplex's channels during one walk under that lock.
 */
#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

void ParseStt(CITableTarget& graph, const SttSection& stt, const MultiplexId& multiplex) {
  graph.SetSystemTime(stt.system_time);
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* channel = walk.TakeNext()) {
    if (!multiplex.Holds(channel->record)) continue;
    channel->record.gpsUtcOffset = stt.GPS_UTC_offset;
    channel->record.systemTime = stt.system_time;
  }
}
