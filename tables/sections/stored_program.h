// A program as the section store describes it: the PMT PID from the newest stored PAT of the
// physical channel, then the elementary streams of the program's newest stored PMT on that PID.
// The virtual channel table handler and the channel scan both read programs through it.
#pragma once

#include <cstdint>

#include "tables/sections/pmt_section.h"
#include "tables/store/channel_record.h"

struct StoredProgram {
  bool found = false;      // a PMT of the program is stored
  bool scrambled = false;  // its program-level descriptors carry a conditional-access descriptor
  uint32_t videoPid = kNoPid, audioPid = kNoPid, pcrPid = kNoPid;
  int16_t videoStreamType = 0, audioStreamType = 0;  // 0 when none
};

// The first video (0x02, 0x1B, 0x80) and first audio (0x81, 0x11) streams of a PMT.
StoredProgram ProgramOfPmt(const PmtSection& pmt);

// The PMT PID of a program in the newest stored PAT of the physical channel (every section of
// that PAT's version and transport stream); false when that PAT does not list the program.
bool FindStoredPmtPid(uint8_t physicalChannel, uint16_t programNumber, uint16_t& pmtPid);

// The program's newest stored PMT on `pmtPid`: programs that share a PMT PID are told apart by
// the PMT's program_number, and only PMTs that pass their check are read.
StoredProgram FindStoredProgram(uint8_t physicalChannel, uint16_t pmtPid, uint16_t programNumber);
// The same with the PMT PID from the newest stored PAT.
StoredProgram FindStoredProgram(uint8_t physicalChannel, uint16_t programNumber);

// Gives a record the PIDs and stream types of a program (all unknown when it was not found).
void SetProgramPids(ChannelRecord& record, const StoredProgram& program);
