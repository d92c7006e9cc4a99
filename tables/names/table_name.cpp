#include "tables/names/table_name.h"

#include <cstdio>

const char* GetTableName(uint8_t tableId, char* buffer, size_t capacity) {
  switch (tableId) {
    case 0x00:
      return "PAT";
    case 0x01:
      return "CAT";
    case 0x02:
      return "PMT";
    case 0x42:
    case 0x46:
      return "SDT";
    case 0x4E:
    case 0xCB:
      return "EIT";
    case 0xC2:
      return "NIT";
    case 0xC3:
      return "NTT";
    case 0xC4:
      return "SVCT";
    case 0xC5:
      return "STT2";
    case 0xC7:
      return "MGT";
    case 0xC8:
      return "TVCT";
    case 0xC9:
      return "CVCT";
    case 0xCA:
      return "RRT";
    case 0xCC:
      return "ETT";
    case 0xCD:
      return "STT";
    case 0xD3:
      return "DCCT";
    case 0xD4:
      return "DCCSCT";
    case 0xD6:
      return "AEIT";
    case 0xD7:
      return "AETT";
    default:
      break;
  }
  if (tableId >= 0x50 && tableId <= 0x5F) return "EIT";
  if (buffer && capacity) std::snprintf(buffer, capacity, "0x%2X", tableId);
  return buffer ? buffer : "";
}
