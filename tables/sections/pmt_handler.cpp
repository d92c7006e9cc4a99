#include "tables/sections/stored_program.h"
#include "tables/sections/table_handlers.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

void ParsePmt(const PmtSection& pmt, const MultiplexId& multiplex, uint16_t pid) {
  // Only the program's PMT as the newest PAT places it: an old PMT PID may still be sent.
  uint16_t pmtPid;
  if (!FindStoredPmtPid(multiplex.physicalChannel, pmt.program_number, pmtPid) || pmtPid != pid) return;
  const StoredProgram program = ProgramOfPmt(pmt);

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    ChannelRecord& rec = channel->record;
    if (multiplex.Holds(rec) && uint16_t(rec.programNumber) == pmt.program_number) SetProgramPids(rec, program);
  }
}
