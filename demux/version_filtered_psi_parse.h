// Section parsers that deliver a table section once per version, CRC checked.
#pragma once

#include "demux/generic_map.h"
#include "demux/psi_parse.h"

class CMpeg2VersionFilteredPSIParse : public CMpeg2PSIParse {
 public:
  // Keyed by (table_id_extension, section_number): a PAT of another transport stream with the
  // same version is a new table, not a repeat.
  class CVersionMap : public TKeyHashMap<uint32_t, false, 5> {};
  // Versions remembered at most: every section of a few tables, while a stream that keeps
  // inventing table_id_extensions cannot grow the map without bound.
  static constexpr uint32_t kMaxVersions = 1024;

  CMpeg2VersionFilteredPSIParse(int32_t extensionFilter, CBufferSource* source, DemuxStats* stats);

  uint32_t VersionCount() { return versions_.Count(); }

 protected:
  virtual bool IsWantedTableId(uint32_t tableId) = 0;
  SectionHeader ParseSectionHeader(const uint8_t* header) override;
  bool CheckCrc(const uint8_t* section, uint32_t length) override;
  bool IsNewVersion() override;
  bool IsWantedSection(const uint8_t* header) override;
  void ResetVersions(HRESULT delivery) override;

 private:
  uint32_t VersionKey() const { return lastExtension_ << 8 | lastSectionNumber_; }

  CVersionMap versions_;
  uint32_t lastVersion_ = 0;
  uint32_t lastSectionNumber_ = 0;
  uint32_t lastExtension_ = 0;
  int32_t extensionFilter_;
};
