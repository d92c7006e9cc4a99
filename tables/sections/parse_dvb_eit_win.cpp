/*
 * Forwards to the overload that takes a text decoder, passing DecodeDvbText for it.
 */
#include "tables/sections/dvb_eit.h"
#include "tables/text/dvb_text.h"

void ParseDvbEit(const uint8_t* section, size_t length, const MultiplexId& multiplex, uint16_t pid) {
  ParseDvbEit(section, length, multiplex, pid, DecodeDvbText);
}
