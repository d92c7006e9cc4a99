// Builds DVB event information table sections (EN 300 468) for the tests, through the section
// builders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tables/section_encoders.h"

struct DvbEventSpec {
  uint16_t eventId;
  uint16_t mjd;
  uint32_t startBcd;     // 0xHHMMSS
  uint32_t durationBcd;  // 0xHHMMSS
  std::vector<uint8_t> descriptors;
};

// A short_event_descriptor in English.
inline std::vector<uint8_t> ShortEvent(const std::string& name, const std::string& text = "") {
  BitWriter w;
  w.Put(8, 0x4D).Put(8, 5 + name.size() + text.size()).Put(24, 0x656E67);  // "eng"
  w.Put(8, name.size()).Append({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
  w.Put(8, text.size()).Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return w.bytes;
}

// Events of running status 4 (running) on transport stream 0x1001 of network 0x2002.
inline std::vector<uint8_t> DvbEit(uint8_t tableId, uint16_t serviceId, uint8_t version,
                                   const std::vector<DvbEventSpec>& events, bool current = true) {
  DvbEitSection eit;
  eit.header = LongHeader(tableId, serviceId, version);
  eit.header.current_next_indicator = current;
  eit.transport_stream_id = 0x1001;
  eit.original_network_id = 0x2002;
  eit.last_table_id = tableId;
  for (const DvbEventSpec& e : events)
    *eit.events.Add() = {e.eventId, uint64_t(e.mjd) << 24 | e.startBcd, e.durationBcd, 4, false, e.descriptors};
  return EncodeDvbEit(eit);
}
