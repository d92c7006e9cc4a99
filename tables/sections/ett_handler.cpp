#include <cstdlib>

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/text/multiple_string.h"
#include "tables/sections/get_bits.h"
#include "tables/sections/table_handlers.h"

void ParseEtt(const uint8_t* section, size_t length, uint8_t physicalChannel) {
  // The message runs from byte 13 to the CRC_32.
  char16_t text[2048];
  const size_t units = DecodeMultipleString(text, 2048, section + 13, length - 4 - 13);
  const uint32_t etmId = GetBits(section, length, 72, 32);
  const uint8_t version = (section[5] >> 1) & 0x1F;
  const uint16_t sourceId = uint16_t(etmId >> 16);

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (channel->record.Key().Physical() != physicalChannel || channel->record.sourceId != sourceId) continue;
    SortedList<EttRecord>::Walk texts(channel->texts);
    while (EttRecord* old = texts.TakeNext()) {
      if (old->link.key == int64_t(etmId)) {
        channel->texts.Remove(old);
        std::free(old);
        break;
      }
    }
    if (EttRecord* record = NewEttRecord(etmId, version, text, units)) channel->texts.Insert(record);
  }
}
