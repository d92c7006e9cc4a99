// The handlers of the ATSC PSIP tables and the program association table: short appliers of a
// decoded section that its check accepted. Each takes the physical channel the section arrived
// on; the graph it came from is reached through CITableTarget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tables/sections/atsc_eit_section.h"
#include "tables/sections/ett_section.h"
#include "tables/sections/mgt_section.h"
#include "tables/sections/pat_section.h"
#include "tables/sections/pmt_section.h"
#include "tables/sections/stt_section.h"
#include "tables/sections/table_target.h"
#include "tables/sections/vct_section.h"

// Adds the PAT's PIDs to the graph's PSI PID list, once each.
void ParsePat(CITableTarget& graph, const PatSection& pat, uint8_t physicalChannel);

// A new version of the master guide table: keeps its bytes, rebuilds the PSI PID list from its
// EIT and ETT entries, drops the events of older EIT versions and those read from PIDs it no
// longer lists for an EIT, and gives every channel of the physical channel the EIT count. The
// version the graph keeps already changes nothing.
void ParseMgt(CITableTarget& graph, const MgtSection& mgt, std::span<const uint8_t> section, uint8_t physicalChannel);

// The number of EIT-k tables that the master guide table the graph keeps announces; 0 while it
// keeps none.
uint32_t KeptEitCount(CITableTarget& graph);

// Refreshes existing channels of a virtual channel table, and creates the missing ones while the
// graph scans. The channel map and modulation are those the section arrived with. A channel
// moved to another program or transport stream takes that program's stored PIDs, unknown until
// its PMT is stored; one given another source_id loses the events and texts of the old source.
void ParseVct(CITableTarget& graph, const VctSection& vct, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation);
// The same for a stored section (the scan dialogs): false when it fails ValidateVct.
bool ParseVct(CITableTarget& graph, const uint8_t* section, size_t length, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation);

// Gives the channels of the physical channel that carry the PMT's program (by program_number,
// with this PMT PID in the newest stored PAT) the PMT's PIDs: a channel whose program was not
// known yet gets them as soon as its PMT arrives.
void ParsePmt(const PmtSection& pmt, uint8_t physicalChannel, uint16_t pid);

// One guide event per event and matching channel (physical channel and source_id).
void ParseAtscEit(const AtscEitSection& eit, uint8_t physicalChannel, uint16_t pid);

// Replaces the extended text with the section's ETM_id on the matching channels. A message that
// does not decode, or whose text is in a compression or mode that is not read, leaves the stored
// texts as they are.
void ParseEtt(const EttSection& ett, uint8_t physicalChannel);

// The graph's broadcast time, and every channel's GPS-UTC offset and system time.
void ParseStt(CITableTarget& graph, const SttSection& stt, uint8_t physicalChannel);
