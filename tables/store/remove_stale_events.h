#pragma once

#include <cstdint>
#include <span>

#include "tables/store/multiplex_id.h"

// Both walks below drop ATSC events only (those an ATSC EIT brought, table_id 0xCB): DVB events
// of a multiplex that carries both kinds, and guide placeholders, stay. Each touches the channels
// of the master guide table's own multiplex only. Both take ChannelListLock.

// When a master guide table announces a new version of an EIT-k table: drops the events that came
// on that PID with another version. Events of other PIDs and of the new version stay.
void RemoveStaleEvents(uint16_t eitPid, uint8_t version, const MultiplexId& multiplex);

// When a master guide table no longer lists the PID an EIT-k table came on (the station moved it
// to another PID): drops the events read from a PID that is not in `eitPids`, the EIT PIDs of the
// new table, so that the events of the new PID take their place.
void RemoveUnlistedEitEvents(std::span<const uint16_t> eitPids, const MultiplexId& multiplex);
