// DVB event information tables (EN 300 468): their events become guide events of the channels
// of the multiplex whose program number is the section's service_id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/dvb_eit_section.h"
#include "tables/sections/section_validators.h"
#include "tables/store/event_record.h"
#include "tables/store/multiplex_id.h"

// How a DVB text becomes UTF-16 (DecodeDvbText on Windows); same contract as DecodeDvbText.
using DvbTextDecoder = size_t (*)(char16_t* dest, size_t capacity, const uint8_t* text, size_t count);

// An event's start as guide events are keyed: rounded to the minute, in GPS seconds.
uint32_t DvbEventStart(const DvbEitEvent& event);

// Fills start, duration, event_id, title and rating of a guide event from one decoded event. The
// start is DvbEventStart. Title: the event_name of the last
// short_event_descriptor, empty without one.
void ReadDvbEvent(const DvbEitEvent& event, DvbTextDecoder decodeText, EventRecord& out);

// Whether a five-bit version_number is newer than another. It wraps (31 is followed by 0), and a
// table seen again after hours or days on other multiplexes may have moved on by any number of
// versions. Only a version one or two behind is older: a late section of the versions just
// replaced. Taking a newer table for an older one would keep its guide out until the station made
// enough changes to come round again; taking a late section for a newer one costs only what the
// next section of the table puts back.
constexpr bool IsNewerVersion(uint8_t version, uint8_t than) {
  const uint8_t ahead = uint8_t(version - than) & 0x1F;
  return ahead != 0 && ahead < 30;
}

// For table_id 0x4E and 0x50-0x5F of a checked section: gives each event to every channel of the
// multiplex whose program_number is the service_id, unless the channel already has an event at
// that start. Each table of a service (table_id, on its PID) carries its own version: a section
// of a newer version than the events a channel holds of that table first drops those events (the
// rest of the new version fills in as its sections come), one of the same version only adds what
// is missing, and an older one changes nothing. Takes ChannelListLock for the section. Other
// tables are ignored.
void ParseDvbEit(const DvbEitSection& eit, const MultiplexId& multiplex, uint16_t pid, DvbTextDecoder decodeText);
// The same from the section's bytes; a section that fails ValidateDvbEit is ignored.
void ParseDvbEit(const uint8_t* section, size_t length, const MultiplexId& multiplex, uint16_t pid,
                 DvbTextDecoder decodeText);

#ifdef _WIN32
// The same with the platform's DVB text decoding.
void ParseDvbEit(const uint8_t* section, size_t length, const MultiplexId& multiplex, uint16_t pid);
#endif
