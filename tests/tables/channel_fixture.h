// Puts channels, events and extended texts into the process-wide channel list for a test, and
// empties it again.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

inline ChannelNode* AddTestChannel(ChannelKey key, const char16_t* name, uint16_t sourceId) {
  ChannelRecord r{};
  // Stopping at 15 units leaves the last of the 16 in the zeroed record as the NUL, so a 20-unit
  // name is cut to 15.
  for (size_t i = 0; i < 15 && name[i]; ++i) r.name[i] = name[i];
  r.tune.key = key;
  r.sourceId = sourceId;
  r.enabled = 1;
  // Left zeroed, these would name PID 0, which carries the PAT, rather than no PID.
  r.videoPid = r.audioPid = r.pcrPid = kNoPid;
  ChannelNode* node = NewChannelNode(r);
  ChannelListGuard lock;
  ChannelList.Insert(node);
  return node;
}

inline EventRecord* AddTestEvent(ChannelNode* channel, uint32_t gpsStart, uint32_t duration, const char16_t* title,
                                 uint16_t eventId, const char* rating = "") {
  EventRecord* e = NewEventRecord();
  // The list orders events by this key, so it has to match the start time.
  e->link.key = gpsStart;
  e->start = gpsStart;
  e->duration = duration;
  e->sourceId = channel->record.sourceId;
  e->eventId = eventId;
  for (size_t i = 0; i < 127 && title[i]; ++i) e->title[i] = title[i];
  std::strncpy(e->rating, rating, 31);
  ChannelListGuard lock;
  channel->events.Insert(e);
  return e;
}

inline void AddTestText(ChannelNode* channel, uint32_t etmId, const std::u16string& text) {
  // The NUL counts in the size passed on: "News" goes in as 5 units and an empty text as 1,
  // because NewEttRecord returns null for 0 units.
  std::u16string withNul = text + u'\0';
  EttRecord* t = NewEttRecord(etmId, 0, withNul.data(), withNul.size());
  ChannelListGuard lock;
  channel->texts.Insert(t);
}
