// The handlers of the ATSC PSIP tables and the program association table: short appliers of a
// decoded section that its check accepted. Each takes the multiplex the section arrived on and
// changes only the channels of that multiplex; the graph it came from is reached through
// CITableTarget.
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

// A new version of the master guide table: keeps its bytes and its multiplex, rebuilds the PSI PID
// list from its EIT and ETT entries, drops the ATSC events of older EIT versions and those read
// from PIDs it no longer lists for an EIT (none when it lists no EIT at all), and gives every
// channel of the multiplex the EIT count. The version the graph keeps for that multiplex already
// changes nothing.
void ParseMgt(CITableTarget& graph, const MgtSection& mgt, std::span<const uint8_t> section,
              const MultiplexId& multiplex);

// The number of EIT-k tables that the master guide table the graph keeps for the multiplex
// announces; 0 while it keeps none for it.
uint32_t KeptEitCount(CITableTarget& graph, const MultiplexId& multiplex);

// Whether a section of an ATSC EIT (0xCB) or ETT (0xCC) on `pid` is one of the tables the master
// guide table kept for the multiplex places there. A late section from a PID that table no longer
// lists (a table moved or dropped) is not: it would bring the old guide back. True while no table
// is kept for the multiplex, and for EITs when the table lists none.
bool KeptMgtPlaces(CITableTarget& graph, const MultiplexId& multiplex, uint8_t tableId, uint16_t pid);

// Refreshes existing channels of a virtual channel table, and creates the missing ones while the
// graph scans. The channel map and modulation are those the section arrived with. A channel
// moved to another program or transport stream takes that program's stored PIDs, unknown until
// its PMT is stored; one given another source_id loses the events and texts of the old source.
void ParseVct(CITableTarget& graph, const VctSection& vct, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation);
// The same for a stored section (the scan dialogs): false when it fails ValidateVct.
bool ParseVct(CITableTarget& graph, const uint8_t* section, size_t length, uint8_t physicalChannel, uint8_t channelMap,
              uint8_t modulation);

// Gives the channels of the multiplex that carry the PMT's program (by program_number, with this
// PMT PID in the newest stored PAT of the physical channel) the PMT's PIDs: a channel whose
// program was not known yet gets them as soon as its PMT arrives.
void ParsePmt(const PmtSection& pmt, const MultiplexId& multiplex, uint16_t pid);

// One guide event per event and matching channel (multiplex and source_id).
void ParseAtscEit(const AtscEitSection& eit, const MultiplexId& multiplex, uint16_t pid);

// Replaces the extended text with the section's ETM_id on the matching channels (multiplex and
// source_id). A message that does not decode, or whose text is in a compression or mode that is
// not read, leaves the stored texts as they are.
void ParseEtt(const EttSection& ett, const MultiplexId& multiplex);

// The graph's broadcast time, and the GPS-UTC offset and system time of every channel of the
// multiplex.
void ParseStt(CITableTarget& graph, const SttSection& stt, const MultiplexId& multiplex);
