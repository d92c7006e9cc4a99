/*
 * Allocates a zeroed entry, fills in its key and fields, and only then inserts it in the list.
 */
#include "tables/sections/psi_pid_entry.h"

#include <cstdlib>

bool AddPsiPid(SortedList<PsiPidEntry>& list, uint16_t pid, int32_t tableId) {
  auto* entry = static_cast<PsiPidEntry*>(std::calloc(1, sizeof(PsiPidEntry)));
  if (!entry) return false;
  entry->link.key = pid;
  entry->pid = pid;
  entry->tableId = tableId;
  list.Insert(entry);
  return true;
}
