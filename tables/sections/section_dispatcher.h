// The road of a table section after the poll pops it: its check, its handler, the section store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/sections/dvb_eit.h"
#include "tables/sections/table_target.h"

// The stamps of a section queue entry: where the section came from.
struct SectionStamp {
  uint32_t channelMap;
  uint32_t physicalChannel;
  uint32_t modulation;
  uint16_t pid;
};

// Checks a section (table_id first, CRC_32 last, CRC already checked), hands it to its table's
// handler with `graph` as the graph it came from, and keeps it in the section store when it
// passed its checks. A section that is not whole, not in force (SectionInForce), or that fails
// its check, has no effect at all. Tables without a handler are kept when whole and in force.
void DispatchSection(CITableTarget& graph, const uint8_t* section, size_t length, const SectionStamp& stamp,
                     DvbTextDecoder decodeText);
