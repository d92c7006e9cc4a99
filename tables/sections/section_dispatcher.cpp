#include "tables/sections/section_dispatcher.h"

#include "common/modulation.h"
#include "tables/sections/section_store.h"
#include "tables/sections/section_validators.h"
#include "tables/sections/table_handlers.h"

namespace {

// Each table's decode, check and handler; true when the section passed its check. One function
// per table keeps only one decoded section on the stack at a time.
bool HandlePat(CITableTarget& graph, const uint8_t* s, size_t n, uint8_t physical) {
  PatSection pat;
  if (!DecodePat(s, n, pat) || !CheckPat(pat)) return false;
  ParsePat(graph, pat, physical);
  return true;
}

bool HandlePmt(const uint8_t* s, size_t n, const SectionStamp& stamp) {
  PmtSection pmt;
  if (!DecodePmt(s, n, pmt) || !CheckPmt(pmt)) return false;
  ParsePmt(pmt, uint8_t(stamp.physicalChannel), stamp.pid);
  return true;
}

bool HandleMgt(CITableTarget& graph, const uint8_t* s, size_t n, uint8_t physical) {
  MgtSection mgt;
  if (!DecodeMgt(s, n, mgt) || !CheckMgt(mgt)) return false;
  ParseMgt(graph, mgt, {s, n}, physical);
  return true;
}

bool HandleVct(CITableTarget& graph, const uint8_t* s, size_t n, const SectionStamp& stamp) {
  VctSection vct;
  if (!DecodeVct(s, n, vct) || !CheckVct(vct)) return false;
  ParseVct(graph, vct, uint8_t(stamp.physicalChannel), uint8_t(stamp.channelMap), ModulationToByte(stamp.modulation));
  return true;
}

bool HandleAtscEit(const uint8_t* s, size_t n, const SectionStamp& stamp) {
  AtscEitSection eit;
  if (!DecodeAtscEit(s, n, eit) || !CheckAtscEit(eit)) return false;
  ParseAtscEit(eit, uint8_t(stamp.physicalChannel), stamp.pid);
  return true;
}

bool HandleEtt(const uint8_t* s, size_t n, uint8_t physical) {
  EttSection ett;
  if (!DecodeEtt(s, n, ett) || !CheckEtt(ett)) return false;
  ParseEtt(ett, physical);
  return true;
}

bool HandleStt(CITableTarget& graph, const uint8_t* s, size_t n, uint8_t physical) {
  SttSection stt;
  if (!DecodeStt(s, n, stt) || !CheckStt(stt)) return false;
  ParseStt(graph, stt, physical);
  return true;
}

bool HandleDvbEit(const uint8_t* s, size_t n, const SectionStamp& stamp, DvbTextDecoder decodeText) {
  DvbEitSection eit;
  if (!DecodeDvbEit(s, n, eit) || !CheckDvbEit(eit)) return false;
  ParseDvbEit(eit, uint8_t(stamp.physicalChannel), stamp.pid, decodeText);  // other streams' tables: kept only
  return true;
}

}  // namespace

void DispatchSection(CITableTarget& graph, const uint8_t* section, size_t length, const SectionStamp& stamp,
                     DvbTextDecoder decodeText) {
  // Handlers and the store read whole sections only, and only sections in force: a version sent
  // ahead of its time (current_next_indicator 0) or a section past the table's last one is
  // neither applied nor kept, whatever its table.
  if (!ValidateSectionLength(section, length) || !SectionInForce(SectionHeaderOf(section, length))) return;
  const uint8_t physical = uint8_t(stamp.physicalChannel);
  const uint8_t tableId = SectionTableId(section);
  bool keep = true;
  if (tableId == kTableIdPat) {
    keep = HandlePat(graph, section, length, physical);
  } else if (tableId == kTableIdPmt) {
    keep = HandlePmt(section, length, stamp);  // also read by the scan dialogs and the channel tables' PID lookup
  } else if (IsSdt(tableId)) {
    keep = ValidateSdt(section, length);  // read by the scan dialogs for service names
  } else if (IsDvbEit(tableId)) {
    keep = HandleDvbEit(section, length, stamp, decodeText);
  } else if (tableId == kTableIdMgt) {
    keep = HandleMgt(graph, section, length, physical);
  } else if (IsVct(tableId)) {
    keep = HandleVct(graph, section, length, stamp);
  } else if (tableId == kTableIdAtscEit) {
    keep = HandleAtscEit(section, length, stamp);
  } else if (tableId == kTableIdEtt) {
    keep = HandleEtt(section, length, physical);
  } else if (tableId == kTableIdStt) {
    keep = HandleStt(graph, section, length, physical);
  }
  if (keep) StoreSection(section, length, stamp.modulation, stamp.channelMap, stamp.physicalChannel, stamp.pid);
}
