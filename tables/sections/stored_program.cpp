/*
 * Works out from stored sections alone which PIDs a program uses. The lookup by program number
 * goes through the newest PAT to a PMT PID, then takes the newest PMT there that passes its check
 * and reduces it to one video and one audio stream. A lookup that fails gives a default
 * StoredProgram, with found false and no PIDs.
 */
#include "tables/sections/stored_program.h"

#include "common/psi_section.h"
#include "tables/sections/descriptor_loop.h"
#include "tables/sections/section_store.h"
#include "tables/sections/section_validators.h"

namespace {

constexpr uint8_t kConditionalAccessTag = 0x09;

bool IsVideo(uint8_t streamType) { return streamType == 0x02 || streamType == 0x1B || streamType == 0x80; }
bool IsAudio(uint8_t streamType) { return streamType == 0x81 || streamType == 0x11; }

bool HasConditionalAccess(std::span<const uint8_t> descriptors) {
  DescriptorLoop loop(descriptors);
  Descriptor d;
  while (loop.Next(d))
    if (d.descriptor_tag == kConditionalAccessTag) return true;
  return false;
}

// The PAT received last on the physical channel; null when none is stored.
const SectionNode* NewestPat(uint8_t physicalChannel) {
  const SectionNode* newest = nullptr;
  for (const auto& [place, node] : StoredSections(physicalChannel, kPidPat, kTableIdPat))
    if (!newest || node->sequence > newest->sequence) newest = node;
  return newest;
}

}  // namespace

StoredProgram ProgramOfPmt(const PmtSection& pmt) {
  StoredProgram program;
  program.found = true;
  // Only the program-level descriptors are searched; a descriptor attached to a single stream does
  // not set the flag.
  program.scrambled = HasConditionalAccess(pmt.program_info);
  program.pcrPid = pmt.PCR_PID;
  bool video = false, audio = false;
  // The first stream of each kind wins: with types 0x02, 0x81, 0x81 the second 0x81 matches
  // neither branch and leaves audioPid alone.
  for (const PmtStream& stream : pmt.streams) {
    if (!video && IsVideo(stream.stream_type)) {
      video = true;
      program.videoPid = stream.elementary_PID;
      program.videoStreamType = stream.stream_type;
    } else if (!audio && IsAudio(stream.stream_type)) {
      audio = true;
      program.audioPid = stream.elementary_PID;
      program.audioStreamType = stream.stream_type;
    }
  }
  return program;
}

// Writes pmtPid only when it returns true.
bool FindStoredPmtPid(uint8_t physicalChannel, uint16_t programNumber, uint16_t& pmtPid) {
  const SectionNode* newest = NewestPat(physicalChannel);
  if (!newest) return false;
  // A PAT may span sections: those of the newest one's version and transport stream.
  const SectionHeader table = SectionHeaderOf(newest->section, newest->length);
  for (const auto& [place, node] : StoredSections(physicalChannel, kPidPat, kTableIdPat)) {
    PatSection pat;
    if (!DecodePat(node->section, node->length, pat) || !CheckPat(pat)) continue;
    // The header's table_id_extension is the PAT's transport_stream_id, so the two compare
    // directly. When the newest section has version 5, one left in the store from version 4 is
    // passed over.
    if (pat.header.version_number != table.version_number || pat.transport_stream_id != table.table_id_extension)
      continue;
    for (const PatProgram& program : pat.programs) {
      if (program.program_number == programNumber) {
        pmtPid = program.PID;
        return true;
      }
    }
  }
  return false;
}

StoredProgram FindStoredProgram(uint8_t physicalChannel, uint16_t pmtPid, uint16_t programNumber) {
  const SectionNode* newest = nullptr;
  // A section becomes the choice only after it passes ValidatePmt, so a damaged newer PMT does not
  // hide a good older one: of sequences 5 (valid) and 9 (refused), 5 is chosen in either order.
  // The two cheaper tests come first to spare the full check.
  for (const auto& [place, node] : StoredSections(physicalChannel, pmtPid, kTableIdPmt)) {
    if (newest && node->sequence < newest->sequence) continue;
    if (SectionHeaderOf(node->section, node->length).table_id_extension != programNumber) continue;
    if (ValidatePmt(node->section, node->length)) newest = node;
  }
  PmtSection pmt;
  if (!newest || !DecodePmt(newest->section, newest->length, pmt)) return {};
  return ProgramOfPmt(pmt);
}

StoredProgram FindStoredProgram(uint8_t physicalChannel, uint16_t programNumber) {
  uint16_t pmtPid;
  // pmtPid has no value until this lookup succeeds, so it must not be read on the failing path.
  if (!FindStoredPmtPid(physicalChannel, programNumber, pmtPid)) return {};
  return FindStoredProgram(physicalChannel, pmtPid, programNumber);
}

// Copies without looking at found, so a default program wipes the PIDs the record had; a caller
// that wants to keep them must test first.
void SetProgramPids(ChannelRecord& record, const StoredProgram& program) {
  record.videoPid = program.videoPid;
  record.audioPid = program.audioPid;
  record.videoStreamType = program.videoStreamType;
  record.audioStreamType = program.audioStreamType;
  record.pcrPid = program.pcrPid;
}
