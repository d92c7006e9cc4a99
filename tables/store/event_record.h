// One guide event of a channel, 336 bytes, keyed by its start rounded to the minute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/sorted_list.h"

struct EventRecord {
  SortedListNode link;  // key = start, zero-extended
  uint32_t start;       // GPS seconds, rounded to the nearest minute
  uint32_t duration;    // seconds
  uint16_t sourceId;    // ATSC source_id; 0 for DVB events and guide placeholders
  uint16_t eventId;     // 14-bit ATSC or 16-bit DVB event_id
  uint8_t version;      // version_number of the carrying EIT section
  uint8_t tableId;      // table_id of the carrying EIT section; 0 for others (byte 37, padding before)
  uint16_t eitPid;
  int32_t reserved;     // always -1
  char16_t title[128];  // NUL-terminated
  char rating[32];      // content-advisory text, NUL-terminated; empty when none
};

static_assert(sizeof(EventRecord) == 336);
static_assert(offsetof(EventRecord, start) == 24);
static_assert(offsetof(EventRecord, duration) == 28);
static_assert(offsetof(EventRecord, sourceId) == 32);
static_assert(offsetof(EventRecord, eventId) == 34);
static_assert(offsetof(EventRecord, version) == 36);
static_assert(offsetof(EventRecord, tableId) == 37);
static_assert(offsetof(EventRecord, eitPid) == 38);
static_assert(offsetof(EventRecord, reserved) == 40);
static_assert(offsetof(EventRecord, title) == 44);
static_assert(offsetof(EventRecord, rating) == 300);

// Rounds a start time to the nearest minute in unsigned 32-bit arithmetic, as every event
// writer keys its events.
constexpr uint32_t RoundStartToMinute(uint32_t t) { return (t + 30) / 60 * 60; }

// A zeroed record with its reserved field set, or null when memory is short. Freed with free().
EventRecord* NewEventRecord();
// Whether the list holds an event with this key (the duplicate rule of every event writer).
bool HasEventAt(const SortedList<EventRecord>& events, int64_t key);
