/*
 * Returns the name of the first table entry whose bit is set, so 6 (bits 2 and 4) gives
 * "QAM:64-QAM"; the table's order is the priority.
 */
#include "tables/names/modulation_name.h"

const char* GetModulationName(uint32_t modulation) {
  static const struct {
    uint32_t bit;
    const char* name;
  } kNames[] = {
      {8, "VSB:Auto"},     {1, "VSB:8-VSB"},   {16, "QAM:Auto"},     {2, "QAM:64-QAM"},     {4, "QAM:256-QAM"},
      {256, "COFDM:AUTO"}, {32, "COFDM:QPSK"}, {64, "COFDM:16-QAM"}, {128, "COFDM:64-QAM"},
  };
  for (const auto& entry : kNames)
    if (modulation & entry.bit) return entry.name;
  return "Unknown";
}
