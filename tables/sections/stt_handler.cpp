#include "app/bda_filter_graph.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/sections/get_bits.h"
#include "tables/sections/section_fields.h"
#include "tables/sections/table_handlers.h"

void ParseStt(CBDAFilterGraph& graph, const uint8_t* section, uint8_t physicalChannel) {
  const uint32_t systemTime = GetBits(section, 14, 72, 32);
  const uint8_t offset = uint8_t(GetSttGpsUtcOffset(section));
  graph.systemTime = systemTime;
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* channel = walk.TakeNext()) {
    if (channel->record.Key().Physical() != physicalChannel) continue;
    channel->record.gpsUtcOffset = offset;
    channel->record.systemTime = systemTime;
  }
}
