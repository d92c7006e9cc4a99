/*
 * Keeps one program's PMT, PCR and elementary PIDs mapped in step with its PMT. MapPmt has the
 * manager's mapper feed pmtSource_, whose sections come to OnSection; that moves the PCR feed
 * first, then reconciles the elementary streams. Entries held in streams_ are also in the
 * manager's PID map, so both are changed together. DeleteMappings takes back what MapPmt and the
 * sections set up.
 */
#include "demux/ts_program.h"

#include <new>

#include "common/bounded_reader.h"
#include "common/psi_section.h"

CTSProgram::CTSProgram(CTSContentManager* manager, DemuxStats* stats) : stats_(stats), manager_(manager) {
  if (stats_) stats_->AddRef();
  pcrEntry_.pid = uint32_t(-1);
  pcrEntry_.kind = PidEntry::kPcr;
}

// The manager is not referenced and must outlive the program, since DeleteMappings calls into it.
CTSProgram::~CTSProgram() {
  DeleteMappings();
  if (pmtSource_) pmtSource_->Release();
  if (stats_) stats_->Release();
}

// pmtEntry_ and pmtPid_ are set last, so a failed first call leaves DeleteMappings nothing to
// undo: each failure path takes back the earlier steps itself. Only pmtSource_ stays, for the next
// attempt.
HRESULT CTSProgram::MapPmt(uint32_t programNumber, uint32_t pmtPid) {
  PidEntry* entry = manager_->TakePidEntry(pmtPid, PidEntry::kPmt, int32_t(programNumber));
  if (!entry) return E_OUTOFMEMORY;
  programNumber_ = programNumber;
  if (!pmtSource_) {
    pmtSource_ = new (std::nothrow) CMPEG2PSISectionBufferSource(this, stats_);
    if (!pmtSource_) {
      manager_->GivePidEntry(entry);
      return E_OUTOFMEMORY;
    }
  }
  // The PMT parser delivers only this program's sections.
  int32_t filter = int32_t(programNumber);
  HRESULT hr = manager_->Mapper()->MapInternalStream(pmtPid, pmtSource_, 4, &filter, &pmtParser_);
  if (FAILED(hr)) {
    pmtParser_ = nullptr;
    manager_->GivePidEntry(entry);
    return hr;
  }
  hr = manager_->AddToPidMap(entry);
  if (SUCCEEDED(hr)) {
    hr = streams_.Set(reinterpret_cast<uintptr_t>(entry), pmtPid);
    if (FAILED(hr)) manager_->RemoveFromPidMap(entry);
  }
  if (FAILED(hr)) {
    manager_->Mapper()->RemoveParser(pmtPid, pmtParser_);
    pmtParser_ = nullptr;
    manager_->GivePidEntry(entry);
    return hr;
  }
  pmtEntry_ = entry;
  pmtPid_ = int32_t(pmtPid);
  return S_OK;
}

// Neither -1 (nothing mapped) nor 0x1FFF (no PCR) has a feed to take down.
void CTSProgram::ClearPcrFeed() {
  if (pcrPid_ == -1 || pcrPid_ == 0x1FFF) {
    pcrPid_ = -1;
    return;
  }
  // pcrEntry_.pid is the key for this removal, so it is reset only afterwards. The entry is a
  // member and must not go to the manager's free list.
  manager_->RemoveFromPidMap(&pcrEntry_);
  if (pcrParser_) manager_->Mapper()->RemoveParser(uint32_t(pcrPid_), pcrParser_);
  pcrParser_ = nullptr;
  if (pcrValue_) {
    manager_->TakePcrSource(pcrValue_);
    pcrValue_->Release();
    pcrValue_ = nullptr;
  }
  pcrEntry_.pid = uint32_t(-1);
  pcrPid_ = -1;
}

// The old feed goes before the new one is built, so a failure leaves the program without a PCR and
// pcrPid_ at -1. No 13-bit PID equals -1, so the next section tries again even with the same PID.
HRESULT CTSProgram::SetPcrPid(uint32_t pid) {
  if (int32_t(pid) == pcrPid_) return S_OK;
  ClearPcrFeed();
  if (pid == 0x1FFF) {
    pcrPid_ = 0x1FFF;  // no PCR
    return S_OK;
  }
  auto* value = new (std::nothrow) CPCRValue(pid, stats_);
  if (!value) return E_OUTOFMEMORY;
  HRESULT hr = manager_->Mapper()->MapInternalStream(pid, value, 7, nullptr, &pcrParser_);
  if (FAILED(hr)) {
    pcrParser_ = nullptr;
    value->Release();
    return hr;
  }
  hr = manager_->AddPcrSource(value);
  bool listed = SUCCEEDED(hr);
  if (SUCCEEDED(hr)) {
    pcrEntry_.pid = pid;
    pcrEntry_.kind = PidEntry::kPcr;
    pcrEntry_.programNumber = int32_t(programNumber_);
    hr = manager_->AddToPidMap(&pcrEntry_);
  }
  // The source is taken off the manager's list only if it got there, and before the reference held
  // here is released.
  if (FAILED(hr)) {
    manager_->Mapper()->RemoveParser(pid, pcrParser_);
    pcrParser_ = nullptr;
    if (listed) manager_->TakePcrSource(value);
    value->Release();
    pcrEntry_.pid = uint32_t(-1);
    pcrPid_ = -1;
    return hr;
  }
  pcrValue_ = value;
  pcrPid_ = int32_t(pid);
  return S_OK;
}

void CTSProgram::DeleteMappings() {
  if (pmtPid_ == -1) return;
  ClearPcrFeed();
  if (pmtParser_) manager_->Mapper()->RemoveParser(uint32_t(pmtPid_), pmtParser_);
  pmtParser_ = nullptr;
  if (pmtSource_) pmtSource_->Clear();
  uint64_t value = 0;
  // streams_ holds the PMT's own entry too, so this loop gives it back, and pmtEntry_ is then only
  // cleared.
  while (SUCCEEDED(streams_.PopOldest(&value))) {
    auto* entry = reinterpret_cast<PidEntry*>(uintptr_t(value));
    manager_->RemoveFromPidMap(entry);
    manager_->GivePidEntry(entry);
  }
  pmtEntry_ = nullptr;
  pmtPid_ = -1;
}

HRESULT CTSProgram::OnSection(const uint8_t* section, uint32_t length, const uint8_t* previous, uint32_t) {
  // The header, then PCR_PID and program_info_length.
  const SectionHeader h = SectionHeaderOf(section, length);
  BoundedReader r(section, length);
  r.Skip(kLongHeaderSize);
  r.Bits(3);
  uint32_t pcrPid = r.Bits(13);
  r.Bits(4);
  uint32_t programInfoLength = r.Bits(12);
  if (r.Overrun()) return E_INVALIDARG;
  if (!previous) {
    // The least section_length is 13 plus the program info: 5 header bytes after the length field,
    // 2 for PCR_PID, 2 for program_info_length and 4 for the CRC. With 6 bytes of program info it
    // is 19.
    if (h.section_length < 5 || h.section_length > 1021 || h.section_number > h.last_section_number ||
        !h.section_syntax_indicator || h.section_length < programInfoLength + 13 || h.table_id != kTableIdPmt)
      return E_INVALIDARG;
  } else if (h.table_id_extension != programNumber_) {
    return E_UNEXPECTED;
  }
  HRESULT hr = SetPcrPid(pcrPid);
  if (FAILED(hr)) return hr;
  return ApplyElementaryStreams(section, length);
}

HRESULT CTSProgram::ApplyElementaryStreams(const uint8_t* section, uint32_t length) {
  // The section as it stands now: elementary streams from the end of the program info to the
  // CRC_32 field; an entry that would run into the CRC is not read.
  uint32_t sectionLength = SectionLength(section);
  BoundedReader info(section, length);
  info.Skip(kLongHeaderSize + 2);  // and PCR_PID
  info.SkipBits(4);
  uint32_t programInfoLength = info.Bits(12);
  // With section_length 23 and no program info, total is 26, first is 12 and end is 22: 10 bytes,
  // room for two entries without descriptors. A program_info_length that reaches past end gives an
  // empty reader.
  uint32_t total = sectionLength + 3 < length ? sectionLength + 3 : length;
  uint32_t first = 12 + programInfoLength;
  uint32_t end = total >= 4 ? total - 4 : 0;
  BoundedReader entries(first < end ? section + first : section, first < end ? end - first : 0);

  // Every elementary stream now known moves aside; those listed again come back unchanged.
  uint64_t value = 0;
  while (SUCCEEDED(streams_.PopOldest(&value))) {
    auto* entry = reinterpret_cast<PidEntry*>(uintptr_t(value));
    if (entry == pmtEntry_) continue;
    // An entry that cannot be set aside is dropped at once, because after the pop no map of this
    // program leads to it.
    if (FAILED(compared_.Set(value, entry->pid))) {
      manager_->RemoveFromPidMap(entry);
      manager_->GivePidEntry(entry);
    }
  }
  HRESULT result = S_OK;
  // Goes back before the section's entries are read, so that the PMT's own PID is found as already
  // listed.
  if (pmtEntry_ && FAILED(streams_.Set(reinterpret_cast<uintptr_t>(pmtEntry_), pmtEntry_->pid))) result = E_OUTOFMEMORY;
  while (SUCCEEDED(result) && entries.Remaining() >= 5) {
    BoundedReader entry = entries.Sub(5);
    uint32_t streamType = entry.U8();
    entry.Bits(3);
    uint32_t pid = entry.Bits(13);
    entry.Bits(4);
    uint32_t infoLength = entry.Bits(12);
    entries.Skip(infoLength);
    // The descriptors of this entry run past the end of the list, so the entry is dropped and
    // reading stops.
    if (entries.Overrun()) break;
    // Listed twice (or the PMT's own PID): the first listing stands.
    if (SUCCEEDED(streams_.Find(pid, nullptr))) continue;
    PidEntry* known = nullptr;
    // If 0x100 and 0x101 were known and the section lists 0x101 and 0x102, then 0x101 gets its old
    // entry back, 0x102 takes a new one, and 0x100 stays in compared_ to be removed below.
    if (SUCCEEDED(compared_.Remove(pid, &value))) {
      known = reinterpret_cast<PidEntry*>(uintptr_t(value));
    } else {
      known = manager_->TakePidEntry(pid, streamType, int32_t(programNumber_));
      if (!known) {
        result = E_OUTOFMEMORY;
        break;
      }
      if (FAILED(manager_->AddToPidMap(known))) {
        manager_->GivePidEntry(known);
        result = E_OUTOFMEMORY;
        break;
      }
    }
    if (FAILED(streams_.Set(reinterpret_cast<uintptr_t>(known), pid))) {
      manager_->RemoveFromPidMap(known);
      manager_->GivePidEntry(known);
      result = E_OUTOFMEMORY;
    }
  }
  // What the section no longer lists goes.
  while (SUCCEEDED(compared_.PopOldest(&value))) {
    auto* entry = reinterpret_cast<PidEntry*>(uintptr_t(value));
    manager_->RemoveFromPidMap(entry);
    manager_->GivePidEntry(entry);
  }
  return result;
}

bool CTSProgram::HasElementaryPid(uint32_t pid) {
  uint64_t value = 0;
  return SUCCEEDED(streams_.Find(pid, &value)) && reinterpret_cast<PidEntry*>(uintptr_t(value)) != pmtEntry_;
}

uint32_t CTSProgram::ElementaryPids() { return streams_.Count() - (pmtEntry_ ? 1 : 0); }
