// DVB event information tables (EN 300 468): their events become guide events of the channels
// whose program number is the section's service_id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/dvb_eit_section.h"
#include "tables/sections/section_validators.h"
#include "tables/store/event_record.h"

// How a DVB text becomes UTF-16 (DecodeDvbText on Windows); same contract as DecodeDvbText.
using DvbTextDecoder = size_t (*)(char16_t* dest, size_t capacity, const uint8_t* text, size_t count);

// Fills start, duration, event_id, title and rating of a guide event from one decoded event. The
// start is the rounded start in GPS seconds. Title: the event_name of the last
// short_event_descriptor, empty without one.
void ReadDvbEvent(const DvbEitEvent& event, DvbTextDecoder decodeText, EventRecord& out);

// For table_id 0x4E and 0x50-0x5F of a checked section: adds each event to every channel of the
// physical channel whose program_number is the service_id, unless the channel already has an
// event at that start. Takes ChannelListLock for one event at a time. Other tables are ignored.
void ParseDvbEit(const DvbEitSection& eit, uint8_t physicalChannel, uint16_t pid, DvbTextDecoder decodeText);
// The same from the section's bytes; a section that fails ValidateDvbEit is ignored.
void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid,
                 DvbTextDecoder decodeText);

#ifdef _WIN32
// The same with the platform's DVB text decoding.
void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid);
#endif
