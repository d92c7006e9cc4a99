// DVB event information tables (EN 300 468): checking a section and turning its events into
// guide events of the channels whose program number is the section's service_id.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/store/event_record.h"

// True only when length = section_length + 3, current_next_indicator = 1,
// 15 <= section_length <= 4093, and the events (12 bytes plus their descriptors each) fill the
// bytes between the 14-byte header and the CRC_32 exactly. A section without events passes.
bool ValidateDvbEit(const uint8_t* section, size_t length);

// How a DVB text becomes UTF-16 (DecodeDvbText on Windows); same contract as DecodeDvbText.
using DvbTextDecoder = size_t (*)(char16_t* dest, size_t capacity, const uint8_t* text, size_t count);

// Fills start, duration, event_id, title and rating of a guide event from one event entry of a
// validated section (`size` bytes: 12 plus its descriptors). The start is the rounded start in
// GPS seconds. Title: the event_name of the last short_event_descriptor, empty without one.
void ReadDvbEvent(const uint8_t* event, size_t size, DvbTextDecoder decodeText, EventRecord& out);

// For table_id 0x4E and 0x50-0x5F of a valid section: adds each event to every channel of the
// physical channel whose program_number is the service_id, unless the channel already has an
// event at that start. Takes ChannelListLock for one event at a time. Anything else is ignored.
void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid,
                 DvbTextDecoder decodeText);

#ifdef _WIN32
// The same with the platform's DVB text decoding.
void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid);
#endif
