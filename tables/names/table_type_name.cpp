#include "tables/names/table_type_name.h"

#include <cstdio>

const char* GetTableTypeName(uint16_t tableType, char* buffer, size_t capacity) {
  unsigned t = tableType & 0x1FFF;
  switch (t) {
    case 0x0000:
      return "Terrestrial VCT with current_next_indicator=1";
    case 0x0001:
      return "Terrestrial VCT with current_next_indicator=0";
    case 0x0002:
      return "Cable VCT with current_next_indicator=1";
    case 0x0003:
      return "Cable VCT with current_next_indicator=0";
    case 0x0004:
      return "Channel ETT";
    case 0x0005:
      return "DCCSCT";
    case 0x0FFF:
      return "unknown table type";
    default:
      break;
  }
  if (t >= 0x0100 && t <= 0x017F) {
    if (!buffer || !capacity) return "";
    std::snprintf(buffer, capacity, "EIT-%d", int(t - 0x100));
    return buffer;
  }
  if (t >= 0x0200 && t <= 0x027F) return "Event ETT-0 to event ETT-127";
  if (t >= 0x0301 && t <= 0x03FF) return "RRT with rating_region 1-255";
  if (t >= 0x0400 && t <= 0x0FFE) return "[User private]";
  if (t >= 0x1400 && t <= 0x14FF) return "DCCT with dcc_id 0x00 - 0xFF";
  return "[Reserved for future ATSC use]";
}
