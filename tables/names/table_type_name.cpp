/*
 * Describes a table_type in two steps: exact values through a switch, then ranges. Only the EIT
 * range needs the caller's buffer; the other results are literals.
 */
#include "tables/names/table_type_name.h"

#include <cstdio>

#include "common/psi_section.h"

const char* GetTableTypeName(uint16_t tableType, char* buffer, size_t capacity) {
  // The top three bits are dropped, so 0xE001 is looked up as 0x0001.
  unsigned t = tableType & 0x1FFF;
  switch (t) {
    case kMgtTerrestrialVctCurrent:
      return "Terrestrial VCT with current_next_indicator=1";
    case kMgtTerrestrialVctNext:
      return "Terrestrial VCT with current_next_indicator=0";
    case kMgtCableVctCurrent:
      return "Cable VCT with current_next_indicator=1";
    case kMgtCableVctNext:
      return "Cable VCT with current_next_indicator=0";
    case kMgtChannelEtt:
      return "Channel ETT";
    case kMgtDccsct:
      return "DCCSCT";
    case kMgtUnknown:
      return "unknown table type";
    default:
      break;
  }
  if (IsMgtEit(uint16_t(t))) {
    if (!buffer || !capacity) return "";
    // The number is the distance from the start of the range: kMgtEitFirst + 3 gives "EIT-3".
    std::snprintf(buffer, capacity, "EIT-%d", int(t - kMgtEitFirst));
    return buffer;
  }
  if (IsMgtEventEtt(uint16_t(t))) return "Event ETT-0 to event ETT-127";
  if (t >= kMgtRrtFirst && t <= kMgtRrtLast) return "RRT with rating_region 1-255";
  if (t >= kMgtUserPrivateFirst && t <= kMgtUserPrivateLast) return "[User private]";
  if (t >= kMgtDcctFirst && t <= kMgtDcctLast) return "DCCT with dcc_id 0x00 - 0xFF";
  // Reached only when no exact value or range above matched.
  return "[Reserved for future ATSC use]";
}
