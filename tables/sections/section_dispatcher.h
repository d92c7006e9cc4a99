// The road of a table section after the poll pops it: its check, its handler, the section store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/dvb_eit.h"
#include "tables/sections/table_target.h"
#include "tables/store/multiplex_id.h"

// The stamps of a section queue entry: where the section came from.
struct SectionStamp {
  uint32_t channelMap;
  uint32_t physicalChannel;
  uint32_t modulation;
  uint16_t pid;
};

// The multiplex of a section: its stamps as the handlers compare them with channel records.
inline MultiplexId MultiplexOf(const SectionStamp& stamp) {
  return {uint8_t(stamp.physicalChannel), uint8_t(stamp.channelMap)};
}

// Checks a section (table_id first, CRC_32 last, CRC already checked), hands it to its table's
// handler with `graph` as the graph it came from, and keeps it in the section store when it
// passed its checks. A section that is not whole, not in force (SectionInForce), that fails its
// check, or an ATSC EIT or ETT from a PID the master guide table kept for its multiplex does not
// list for it (KeptMgtPlaces), has no effect at all. Tables without a handler are kept when whole
// and in force.
void DispatchSection(CITableTarget& graph, const uint8_t* section, size_t length, const SectionStamp& stamp,
                     DvbTextDecoder decodeText);
