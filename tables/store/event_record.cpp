/*
 * Creates zeroed guide events and looks up keys in an ordered event list.
 */
#include "tables/store/event_record.h"

#include <cstdlib>

EventRecord* NewEventRecord() {
  auto* event = static_cast<EventRecord*>(std::calloc(1, sizeof(EventRecord)));
  if (event) event->reserved = -1;
  return event;
}

bool HasEventAt(const SortedList<EventRecord>& events, int64_t key) {
  // A cursor of its own leaves the list's shared walk undisturbed.
  SortedList<EventRecord>::Walk walk(events);
  while (EventRecord* event = walk.TakeNext()) {
    if (event->link.key == key) return true;
    if (event->link.key > key) break;  // ascending: no later node can match
  }
  return false;
}
