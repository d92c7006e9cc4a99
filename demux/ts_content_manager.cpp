/*
 * Follows the program association table on PID 0 and chooses which program's clock reference
 * drives the clock. OnSection turns each table into CTSProgram objects kept by program number,
 * each mapping its own PMT. Clock feeds first report to this manager, and each value that arrives
 * makes it try Select again. Select takes the newest elementary stream, finds its program through
 * the PID map and points that program's feed at the clock. StartClockReference must run before any
 * table can arrive, and StopClockReference undoes it and deletes the programs.
 */
#include "demux/ts_content_manager.h"

#include <new>

#include "common/bounded_reader.h"
#include "common/psi_section.h"
#include "demux/ts_program.h"

namespace {

// The program entries of a PAT section: {program_number, PID} pairs from byte 8 to the CRC.
template <typename Fn>
void ForEachProgram(const uint8_t* section, uint32_t length, Fn&& fn) {
  uint32_t sectionLength = length >= kShortHeaderSize ? SectionLength(section) : 0;
  // Five header bytes after the length field and four CRC bytes make 9, so a section length of 17
  // holds two entries. A smaller value would wrap the unsigned subtraction below.
  if (sectionLength < 9) return;
  uint32_t count = (sectionLength - 9) / 4;
  BoundedReader r(section, length);
  r.Skip(kLongHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t programNumber = r.U16();
    r.Bits(3);
    uint32_t pid = r.Bits(13);
    if (r.Overrun()) return;
    // The callback returns false to end the walk early, as the loaders do after a failure.
    if (!fn(programNumber, pid)) return;
  }
}

uint32_t TransportStreamId(const uint8_t* section, uint32_t length) {
  return SectionHeaderOf(section, length).table_id_extension;
}

}  // namespace

CTSContentManager::CTSContentManager(CIInternalStreamMapper* mapper, DemuxStats* stats, CMPEG2PushClock* clock,
                                     HRESULT* hr)
    : CMpeg2StreamContentManager(mapper, stats, clock) {
  patSource_ = new (std::nothrow) CMPEG2PSISectionBufferSource(this, stats);
  if (hr) *hr = patSource_ ? S_OK : E_OUTOFMEMORY;
}

CTSContentManager::~CTSContentManager() {
  // Must come first: it deletes the programs and gives the PAT entry back to the free list, which
  // is emptied below.
  StopClockReference();
  if (patSource_) patSource_->Release();
  while (freeEntries_) {
    PidEntry* next = freeEntries_->next;
    delete freeEntries_;
    freeEntries_ = next;
  }
  // Sources still listed belong to programs, which are gone by now.
  void* source = nullptr;
  while (pcrSources_.Count() > 0 && SUCCEEDED(pcrSources_.Remove(0, &source)))
    static_cast<CPCRValue*>(source)->SetTarget(nullptr);
}

PidEntry* CTSContentManager::TakePidEntry(uint32_t pid, uint32_t kind, int32_t programNumber) {
  PidEntry* entry = freeEntries_;
  if (entry)
    freeEntries_ = entry->next;
  else
    entry = new (std::nothrow) PidEntry;
  if (!entry) return nullptr;
  // A recycled entry still has its old values, so every field is written again.
  entry->next = nullptr;
  entry->pid = pid;
  entry->kind = kind;
  entry->programNumber = programNumber;
  return entry;
}

void CTSContentManager::GivePidEntry(PidEntry* entry) {
  if (!entry) return;
  entry->next = freeEntries_;
  freeEntries_ = entry;
}

HRESULT CTSContentManager::StartClockReference() {
  if (!patSource_) return E_OUTOFMEMORY;
  // On failure each step below undoes the ones before it, so a failed start leaves no parser on
  // PID 0 and may be tried again.
  HRESULT hr = mapper_->MapInternalStream(0, patSource_, 2, nullptr, &patParser_);
  if (FAILED(hr)) {
    patParser_ = nullptr;
    return hr;
  }
  PidEntry* entry = TakePidEntry(0, PidEntry::kPat, -1);
  hr = entry ? AddToPidMap(entry) : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    mapper_->RemoveParser(0, patParser_);
    patParser_ = nullptr;
    GivePidEntry(entry);
    return hr;
  }
  patEntry_ = entry;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    selectedPcrPid_ = -1;
    selectionPending_ = true;
  }
  return clock_->ResetStreamClocks();
}

void CTSContentManager::StopClockReference() {
  // The parser pointer doubles as the started mark, so a second stop, such as the destructor's,
  // skips this part.
  if (patParser_) {
    mapper_->RemoveParser(0, patParser_);
    patParser_ = nullptr;
    patSource_->Clear();
    RemoveFromPidMap(patEntry_);
    GivePidEntry(patEntry_);
    patEntry_ = nullptr;
  }
  uint64_t value = 0;
  while (SUCCEEDED(programs_.PopOldest(&value))) DeleteProgram(reinterpret_cast<CTSProgram*>(uintptr_t(value)));
}

void CTSContentManager::DeleteProgram(CTSProgram* program) {
  // Mappings go while the program still exists, since a parser left mapped could go on delivering
  // to it.
  program->DeleteMappings();
  delete program;
}

CTSProgram* CTSContentManager::FindProgram(uint32_t programNumber) {
  uint64_t value = 0;
  return SUCCEEDED(programs_.Find(programNumber, &value)) ? reinterpret_cast<CTSProgram*>(uintptr_t(value)) : nullptr;
}

// A first table is simply loaded. One with the same transport stream id is compared, so programs
// that continue keep their state; a different id discards the old programs before the new ones are
// loaded.
HRESULT CTSContentManager::OnSection(const uint8_t* section, uint32_t length, const uint8_t* previous,
                                     uint32_t previousLength) {
  if (previous) {
    if (TransportStreamId(previous, previousLength) == TransportStreamId(section, length))
      return ComparePat(section, length, previous, previousLength);
    // Another transport stream: the programs of the old section go.
    ForEachProgram(previous, previousLength, [&](uint32_t programNumber, uint32_t) {
      uint64_t value = 0;
      if (programNumber != 0 && SUCCEEDED(programs_.Remove(programNumber, &value)))
        DeleteProgram(reinterpret_cast<CTSProgram*>(uintptr_t(value)));
      return true;
    });
  }
  return LoadPat(section, length);
}

HRESULT CTSContentManager::LoadPat(const uint8_t* section, uint32_t length) {
  HRESULT result = S_OK;
  ForEachProgram(section, length, [&](uint32_t programNumber, uint32_t pid) {
    if (programNumber == 0) return true;          // the network PID
    if (FindProgram(programNumber)) return true;  // listed twice: the first listing stands
    auto* program = new (std::nothrow) CTSProgram(this, stats_);
    if (!program) {
      result = E_OUTOFMEMORY;
      return false;
    }
    // A program enters the map only once its PMT is mapped. If either step fails, this program is
    // deleted and the walk ends, while those already loaded from the section stay.
    result = program->MapPmt(programNumber, pid);
    if (SUCCEEDED(result)) result = programs_.Set(reinterpret_cast<uintptr_t>(program), programNumber);
    if (FAILED(result)) {
      DeleteProgram(program);
      return false;
    }
    return true;
  });
  return result;
}

// Parks the old programs in a second map, moves back those listed again, creates the new ones and
// deletes the remainder. From programs 1 and 2 to a table with 2 and 3, program 2 is kept, 3 is
// created and 1 is deleted.
HRESULT CTSContentManager::ComparePat(const uint8_t* section, uint32_t length, const uint8_t* previous,
                                      uint32_t previousLength) {
  HRESULT result = S_OK;
  ForEachProgram(previous, previousLength, [&](uint32_t programNumber, uint32_t) {
    uint64_t value = 0;
    if (programNumber == 0 || FAILED(programs_.Remove(programNumber, &value))) return true;
    HRESULT hr = comparedPrograms_.Set(value, programNumber);
    if (FAILED(hr)) {
      DeleteProgram(reinterpret_cast<CTSProgram*>(uintptr_t(value)));
      result = hr;
      return false;
    }
    return true;
  });
  if (SUCCEEDED(result)) {
    ForEachProgram(section, length, [&](uint32_t programNumber, uint32_t pid) {
      // A number already moved back or created in this walk is a repeated listing and is passed
      // over.
      if (programNumber == 0 || FindProgram(programNumber)) return true;
      uint64_t value = 0;
      CTSProgram* program = nullptr;
      if (SUCCEEDED(comparedPrograms_.Remove(programNumber, &value))) {
        // Listed again: unchanged, even when its PMT PID changed.
        program = reinterpret_cast<CTSProgram*>(uintptr_t(value));
      } else {
        program = new (std::nothrow) CTSProgram(this, stats_);
        if (!program) {
          result = E_OUTOFMEMORY;
          return false;
        }
        HRESULT hr = program->MapPmt(programNumber, pid);
        if (FAILED(hr)) {
          DeleteProgram(program);
          result = hr;
          return false;
        }
      }
      HRESULT hr = programs_.Set(reinterpret_cast<uintptr_t>(program), programNumber);
      if (FAILED(hr)) {
        DeleteProgram(program);
        result = hr;
        return false;
      }
      return true;
    });
  }
  // Runs after a failure as well, so no program stays parked until the next table.
  uint64_t value = 0;
  while (SUCCEEDED(comparedPrograms_.PopOldest(&value))) DeleteProgram(reinterpret_cast<CTSProgram*>(uintptr_t(value)));
  return result;
}

HRESULT CTSContentManager::AddPcrSource(CPCRValue* source) {
  {
    std::lock_guard<std::recursive_mutex> guard(pcrSources_.Lock());
    HRESULT hr = pcrSources_.Append(source);
    if (FAILED(hr)) return hr;
  }
  // The source reports here until a selection points it at the clock, so its values can prompt
  // that selection.
  source->SetTarget(this);
  return S_OK;
}

void CTSContentManager::TakePcrSource(CPCRValue* source) {
  std::lock_guard<std::recursive_mutex> guard(pcrSources_.Lock());
  for (uint32_t i = 0; i < pcrSources_.Count(); ++i) {
    if (pcrSources_.At(i) != source) continue;
    pcrSources_.Remove(i, nullptr);
    source->SetTarget(nullptr);
    // Nothing selected is -1, which matches no 13-bit PID, so removing an unused source leaves the
    // clock alone.
    if (int32_t(source->Pid()) == selectedPcrPid_) {
      // The clock loses its reference: it starts over and a new feed is selected.
      std::lock_guard<std::recursive_mutex> manager(lock_);
      clock_->ResetStreamClocks();
      selectionPending_ = true;
      selectedPcrPid_ = -1;
    }
    return;
  }
}

// The node must be in the list: one without a predecessor is taken for the head, and the list then
// continues at its successor.
void CTSContentManager::UnlinkEsNode(EsNode* node) {
  if (node->prev)
    node->prev->next = node->next;
  else
    esList_ = node->next;
  if (node->next) node->next->prev = node->prev;
  node->prev = node->next = nullptr;
}

HRESULT CTSContentManager::AddAVStream(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Taken before anything changes, so running out of memory leaves the clock and the present
  // selection untouched.
  EsNode* node = esPool_.Take();
  if (!node) return E_OUTOFMEMORY;
  {
    // No feed reaches the clock until a new selection.
    std::lock_guard<std::recursive_mutex> sources(pcrSources_.Lock());
    for (uint32_t i = 0; i < pcrSources_.Count(); ++i) static_cast<CPCRValue*>(pcrSources_.At(i))->SetTarget(this);
  }
  selectionPending_ = true;
  HRESULT hr = clock_->ResetStreamClocks();
  if (FAILED(hr)) {
    // The stream is not added, but the selection stays pending, so the streams already listed can
    // still get a feed later.
    esPool_.Give(node);
    return hr;
  }
  node->id = id;
  node->prev = nullptr;
  node->next = esList_;
  if (esList_) esList_->prev = node;
  esList_ = node;
  if (!Select()) Reset();
  return hr;
}

void CTSContentManager::RemoveAVStream(uint32_t id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (EsNode* node = esList_; node; node = node->next) {
    if (node->id == id) {
      // Unlinking clears the node's links, so the walk must end here. New nodes go in at the head,
      // so of two with the same id the later one is removed.
      UnlinkEsNode(node);
      esPool_.Give(node);
      return;
    }
  }
}

// Callers hold the manager lock. False leaves the selection pending when the PID is not mapped yet
// or its program has no clock feed yet, and a later value tries again.
bool CTSContentManager::Select() {
  if (!selectionPending_ || !esList_) return false;
  EsNode* newest = esList_;
  uint64_t value = 0;
  if (FAILED(pidMap_.Find(newest->id, &value))) return false;
  auto* entry = reinterpret_cast<PidEntry*>(uintptr_t(value));
  if (entry->programNumber == -1) {
    // The PAT's PID is no elementary stream.
    UnlinkEsNode(newest);
    esPool_.Give(newest);
    return false;
  }
  CTSProgram* program = FindProgram(uint32_t(entry->programNumber));
  if (!program || !program->PcrFeed()) return false;
  // From here this feed's values go to the clock. The other feeds still report to the manager,
  // where the cleared pending mark makes Select return at once.
  program->PcrFeed()->SetTarget(clock_);
  selectionPending_ = false;
  selectedPcrPid_ = int32_t(program->PcrFeed()->Pid());
  return true;
}

// The value itself is not used or passed on; its arrival only shows that a feed is alive and the
// selection is worth another try.
HRESULT CTSContentManager::NewPCRValue(uint64_t, bool, int32_t, ResyncRequest*) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Select();
  return S_OK;
}
