/*
 * Labels a section by its table_id. Single ids are tried first, then the DVB schedule range, and
 * what is left is written as a number.
 */
#include "tables/names/table_name.h"

#include <cstdio>

#include "common/psi_section.h"

// The result may point into the caller's buffer, so it must not outlive that buffer or be kept
// across its reuse.
const char* GetTableName(uint8_t tableId, char* buffer, size_t capacity) {
  switch (tableId) {
    case kTableIdPat:
      return "PAT";
    case kTableIdCat:
      return "CAT";
    case kTableIdPmt:
      return "PMT";
    case kTableIdSdtActual:
    case kTableIdSdtOther:
      return "SDT";
    case kTableIdDvbEitActual:
    case kTableIdAtscEit:
      return "EIT";
    case kTableIdNit:
      return "NIT";
    case kTableIdNtt:
      return "NTT";
    case kTableIdSvct:
      return "SVCT";
    case kTableIdStt2:
      return "STT2";
    case kTableIdMgt:
      return "MGT";
    case kTableIdTvct:
      return "TVCT";
    case kTableIdCvct:
      return "CVCT";
    case kTableIdRrt:
      return "RRT";
    case kTableIdEtt:
      return "ETT";
    case kTableIdStt:
      return "STT";
    case kTableIdDcct:
      return "DCCT";
    case kTableIdDccsct:
      return "DCCSCT";
    case kTableIdAeit:
      return "AEIT";
    case kTableIdAett:
      return "AETT";
    default:
      break;
  }
  // Schedule tables cover a range of ids, so they are tested here, both ends included, and not in
  // the switch.
  if (tableId >= kTableIdDvbEitActualScheduleFirst && tableId <= kTableIdDvbEitActualScheduleLast) return "EIT";
  if (buffer && capacity) std::snprintf(buffer, capacity, "0x%2X", tableId);
  return buffer ? buffer : "";
}
