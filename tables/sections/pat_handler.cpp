#include "app/bda_filter_graph.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/table_handlers.h"

void ParsePat(CBDAFilterGraph& graph, const uint8_t* section, uint8_t) {
  const size_t entries = (SectionLength(section) - 6) / 4;
  CriticalSectionGuard lock(graph.pidListLock);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* entry = section + 8 + 4 * i;
    // The network_PID for program 0, the program_map_PID otherwise: the same 13 bits.
    uint16_t pid = uint16_t((entry[2] & 0x1F) << 8 | entry[3]);
    bool known = false;
    SortedList<PsiPidEntry>::Walk walk(graph.psiPids);
    while (PsiPidEntry* e = walk.TakeNext()) {
      if (e->link.key == pid) {
        known = true;
        break;
      }
    }
    if (!known) AddPsiPid(graph.psiPids, pid, 0);
  }
}
