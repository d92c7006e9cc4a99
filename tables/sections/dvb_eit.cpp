#include "tables/sections/dvb_eit.h"

#include <cstdlib>
#include <cstring>

#include "common/gps_time.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/sections/dvb_time.h"
#include "tables/sections/parse_descriptors.h"
#include "tables/sections/short_event_descriptor.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

void ReadDvbEvent(const DvbEitEvent& event, DvbTextDecoder decodeText, EventRecord& out) {
  out.start = RoundStartToMinute(DvbTimeToSeconds(event.start_time)) - kGpsUnixOffset;
  out.duration = BcdTimeToSeconds(event.duration);
  out.eventId = event.event_id;
  out.sourceId = 0;
  out.title[0] = 0;

  // The last short_event_descriptor names the event; a descriptor too short to hold its name's
  // length names nothing.
  ShortEventDescriptor named;
  DescriptorLoop descriptors(event.descriptors);
  Descriptor d;
  while (descriptors.Next(d)) {
    if (d.descriptor_tag != kShortEventTag) continue;
    ShortEventDescriptor candidate;
    DecodeShortEvent(d.data, candidate);
    if (candidate.has_event_name) named = candidate;
  }
  if (named.has_event_name && decodeText) decodeText(out.title, 128, named.event_name.data(), named.event_name.size());
  out.title[127] = 0;

  ParseDescriptors(event.descriptors.data(), int(event.descriptors.size()), out.rating, sizeof out.rating);
}

void ParseDvbEit(const DvbEitSection& eit, uint8_t physicalChannel, uint16_t pid, DvbTextDecoder decodeText) {
  if (!IsDvbEitActual(eit.header.table_id)) return;
  const int16_t serviceId = int16_t(eit.service_id);

  EventRecord event;
  for (const DvbEitEvent& entry : eit.events) {
    std::memset(&event, 0, sizeof event);
    ReadDvbEvent(entry, decodeText, event);
    event.link.key = int64_t(event.start);
    event.version = eit.header.version_number;
    event.eitPid = pid;
    event.reserved = -1;

    ChannelListGuard guard;
    SortedList<ChannelNode>::Walk channels(ChannelList);
    while (ChannelNode* channel = channels.TakeNext()) {
      if (channel->record.tune.key.Physical() != physicalChannel || channel->record.programNumber != serviceId)
        continue;
      if (HasEventAt(channel->events, event.link.key)) continue;
      EventRecord* record = NewEventRecord();
      if (!record) continue;  // out of memory: this channel goes without the event
      std::memcpy(record, &event, sizeof event);
      channel->events.Insert(record);
    }
  }
}

void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid,
                 DvbTextDecoder decodeText) {
  DvbEitSection eit;
  if (DecodeDvbEit(section, length, eit) && CheckDvbEit(eit)) ParseDvbEit(eit, physicalChannel, pid, decodeText);
}
