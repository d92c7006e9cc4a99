/*
 * Adds the PIDs a PAT names to the graph's PID list and removes none.
 */
#include "tables/sections/table_handlers.h"

namespace {

bool HasPid(const SortedList<PsiPidEntry>& list, uint16_t pid) {
  // A new walk per call also sees PIDs added earlier from the same PAT, so two programs sharing
  // one get one entry.
  SortedList<PsiPidEntry>::Walk walk(list);
  while (PsiPidEntry* e = walk.TakeNext())
    if (e->link.key == pid) return true;
  return false;
}

}  // namespace

void ParsePat(CITableTarget& graph, const PatSection& pat, uint8_t) {
  PidListGuard lock(graph);
  SortedList<PsiPidEntry>& pids = graph.PsiPids();
  // The network_PID of program 0 and every program_map_PID alike.
  for (const PatProgram& program : pat.programs)
    if (!HasPid(pids, program.PID)) AddPsiPid(pids, program.PID, 0);
}
