#include "common/bounded_reader.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/text/multiple_string.h"
#include "tables/text/parse_descriptors.h"
#include "tables/sections/section_fields.h"
#include "tables/sections/table_handlers.h"

void ParseAtscEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid) {
  const uint16_t sourceId = uint16_t(section[3] << 8 | section[4]);
  const uint8_t version = (section[5] >> 1) & 0x1F;
  BoundedReader r(section, length - 4);
  r.Skip(9);
  const unsigned events = r.U8();
  for (unsigned i = 0; i < events && r.Ok(); ++i) {
    const uint8_t* event = r.Current();
    r.Skip(9);
    const size_t titleLength = r.U8();
    const uint8_t* title = r.Take(titleLength);
    r.SkipBits(4);
    const size_t descriptorsLength = r.Bits(12);
    const uint8_t* descriptors = r.Take(descriptorsLength);
    if (r.Overrun()) break;

    const uint32_t start = RoundStartToMinute(GetAtscEventStart(event));
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* channel = channels.TakeNext()) {
      if (channel->record.Key().Physical() != physicalChannel || channel->record.sourceId != sourceId) continue;
      if (HasEventAt(channel->events, start)) continue;
      EventRecord* e = NewEventRecord();
      if (!e) continue;
      e->link.key = start;
      e->start = start;
      e->duration = GetAtscEventDuration(event);
      e->sourceId = sourceId;
      e->eventId = uint16_t(GetAtscEventId(event));
      e->version = version;
      e->eitPid = pid;
      if (titleLength != 0) {
        DecodeMultipleString(e->title, 128, title, titleLength);
      } else {
        const char16_t noTitle[] = u"(No Title)";
        for (size_t k = 0; k < sizeof noTitle / sizeof noTitle[0]; ++k) e->title[k] = noTitle[k];
      }
      ParseDescriptors(descriptors, int(descriptorsLength), e->rating, sizeof e->rating);
      channel->events.Insert(e);
    }
  }
}
