// The handlers of the ATSC PSIP tables and the program association table. Each takes a section
// that its validator accepted (table_id first) and the stamps it arrived with.
#pragma once

#include <cstddef>
#include <cstdint>

class CBDAFilterGraph;

// Adds the PAT's PIDs to the graph's PSI PID list, once each.
void ParsePat(CBDAFilterGraph& graph, const uint8_t* section, uint8_t physicalChannel);
// Refreshes existing channels of a virtual channel table, and creates the missing ones while the
// graph scans. The channel map and modulation are those the section arrived with. Returns true.
bool ParseVct(CBDAFilterGraph& graph, const uint8_t* section, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation);
// One guide event per event and matching channel (physical channel and source_id).
void ParseAtscEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid);
// Replaces the extended text with the section's ETM_id on the matching channels.
void ParseEtt(const uint8_t* section, size_t length, uint8_t physicalChannel);
// The graph's broadcast time, and every channel's GPS-UTC offset and system time.
void ParseStt(CBDAFilterGraph& graph, const uint8_t* section, uint8_t physicalChannel);
