#pragma once

#include <cstdint>

// When a master guide table announces a new version of an EIT-k table: on every channel of the
// physical channel, drops the events that came on that PID with another version. Events of other
// PIDs, of the new version and placeholders stay. Takes ChannelListLock.
void RemoveStaleEvents(uint16_t eitPid, uint8_t version, uint8_t physicalChannel);
