#pragma once

#include <cstdint>
#include <span>

// When a master guide table announces a new version of an EIT-k table: on every channel of the
// physical channel, drops the events that came on that PID with another version. Events of other
// PIDs, of the new version and placeholders stay. Takes ChannelListLock.
void RemoveStaleEvents(uint16_t eitPid, uint8_t version, uint8_t physicalChannel);

// When a master guide table no longer lists the PID an EIT-k table came on (the station moved it
// to another PID): on every channel of the physical channel, drops the ATSC events read from a
// PID that is not in `eitPids`, the EIT PIDs of the new table, so that the events of the new PID
// take their place. DVB events and placeholders (source_id 0) stay. Takes ChannelListLock.
void RemoveUnlistedEitEvents(std::span<const uint16_t> eitPids, uint8_t physicalChannel);
