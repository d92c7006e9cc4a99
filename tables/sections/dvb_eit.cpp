#include "tables/sections/dvb_eit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/gps_time.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/sections/dvb_time.h"
#include "tables/sections/parse_descriptors.h"
#include "tables/sections/short_event_descriptor.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

uint32_t DvbEventStart(const DvbEitEvent& event) {
  return RoundStartToMinute(DvbTimeToSeconds(event.start_time)) - kGpsUnixOffset;
}

void ReadDvbEvent(const DvbEitEvent& event, DvbTextDecoder decodeText, EventRecord& out) {
  out.start = DvbEventStart(event);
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

namespace {

// Where a section stands to the events a channel holds of its table (table_id on its PID).
enum class Standing { kFirst, kSame, kNewer, kOlder };

Standing StandingOf(const SortedList<EventRecord>& events, const DvbEitSection& eit, uint16_t pid,
                    uint32_t firstStart) {
  const uint8_t tableId = eit.header.table_id;
  bool held = false, over = !eit.events.empty();
  uint8_t heldVersion = 0;
  SortedList<EventRecord>::Walk walk(events);
  while (EventRecord* event = walk.TakeNext()) {
    if (event->tableId != tableId || event->eitPid != pid) continue;
    if (!held) heldVersion = event->version;
    held = true;
    if (uint64_t(event->start) + event->duration > firstStart) over = false;
  }
  if (!held) return Standing::kFirst;
  const uint8_t version = eit.header.version_number;
  if (version == heldVersion) return Standing::kSame;
  if (IsNewerVersion(version, heldVersion)) return Standing::kNewer;
  // The present/following table moves on with every programme, and after hours away from the
  // multiplex its version may have come round to just behind the one held. One whose events all
  // ended before this section's first begins is over, whatever its version says; a late section
  // of the version just replaced never starts after the events that replaced it.
  return tableId == kTableIdDvbEitActual && over ? Standing::kNewer : Standing::kOlder;
}

// Drops the events a channel holds of one table (an older version of it).
void RemoveTableEvents(SortedList<EventRecord>& events, uint8_t tableId, uint16_t pid) {
  SortedList<EventRecord>::Walk walk(events);
  while (EventRecord* event = walk.TakeNext()) {
    if (event->tableId != tableId || event->eitPid != pid) continue;
    events.Remove(event);
    std::free(event);
  }
}

}  // namespace

void ParseDvbEit(const DvbEitSection& eit, const MultiplexId& multiplex, uint16_t pid, DvbTextDecoder decodeText) {
  if (!IsDvbEitActual(eit.header.table_id)) return;
  const int16_t serviceId = int16_t(eit.service_id);
  uint32_t firstStart = UINT32_MAX;
  for (const DvbEitEvent& entry : eit.events) firstStart = std::min(firstStart, DvbEventStart(entry));

  ChannelListGuard guard;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (!multiplex.Holds(channel->record) || channel->record.programNumber != serviceId) continue;
    const Standing standing = StandingOf(channel->events, eit, pid, firstStart);
    if (standing == Standing::kOlder) continue;
    if (standing == Standing::kNewer) RemoveTableEvents(channel->events, eit.header.table_id, pid);

    EventRecord event;
    for (const DvbEitEvent& entry : eit.events) {
      std::memset(&event, 0, sizeof event);
      ReadDvbEvent(entry, decodeText, event);
      event.link.key = int64_t(event.start);
      event.version = eit.header.version_number;
      event.tableId = eit.header.table_id;
      event.eitPid = pid;
      event.reserved = -1;
      if (HasEventAt(channel->events, event.link.key)) continue;
      EventRecord* record = NewEventRecord();
      if (!record) continue;  // out of memory: this channel goes without the event
      std::memcpy(record, &event, sizeof event);
      channel->events.Insert(record);
    }
  }
}

void ParseDvbEit(const uint8_t* section, size_t length, const MultiplexId& multiplex, uint16_t pid,
                 DvbTextDecoder decodeText) {
  DvbEitSection eit;
  if (DecodeDvbEit(section, length, eit) && CheckDvbEit(eit)) ParseDvbEit(eit, multiplex, pid, decodeText);
}
