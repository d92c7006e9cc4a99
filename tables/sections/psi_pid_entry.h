// One table PID found in a graph's stream, beyond the base PIDs the poll always maps.
#pragma once

#include <cstdint>

#include "tables/store/sorted_list.h"

struct PsiPidEntry {
  SortedListNode link;  // key = the PID
  int32_t pid;          // 13 bits
  int32_t tableId;      // 0xCB an EIT PID, 0xCC an ETT PID, 0 a PID from the PAT
};

// Adds an entry for the PID (after any with the same key); false when memory is short.
bool AddPsiPid(SortedList<PsiPidEntry>& list, uint16_t pid, int32_t tableId);
