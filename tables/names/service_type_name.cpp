/*
 * Maps the low six bits of a service_type to a label.
 */
#include "tables/names/service_type_name.h"

#include <cstdio>

const char* GetServiceTypeName(uint8_t serviceType, char* buffer, size_t capacity) {
  // The top two bits go first, so 0xC5 becomes 0x05 and gives "0x05 - [Reserved]".
  unsigned t = serviceType & 0x3F;
  switch (t) {
    case 0x01:
      return "0x01 - Analog Television";
    case 0x02:
      return "0x02 - ATSC digital television";
    case 0x03:
      return "0x03 - ATSC_audio";
    case 0x04:
      return "0x04 - ATSC_data_only_service";
    default:
      break;
  }
  if (!buffer || !capacity) return "";
  std::snprintf(buffer, capacity, "0x%02X - [Reserved]", t);
  return buffer;
}
