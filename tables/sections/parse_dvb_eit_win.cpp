#include "tables/sections/dvb_eit.h"
#include "tables/text/dvb_text.h"

void ParseDvbEit(const uint8_t* section, size_t length, uint8_t physicalChannel, uint16_t pid) {
  ParseDvbEit(section, length, physicalChannel, pid, DecodeDvbText);
}
