/*
 * Builds and frees mapping records, which own one reference on the parser, one on the pin and
 * their own copy of the extra bytes. Destroy is the counterpart of Create and accepts null.
 */
#include "demux/mapping_record.h"

#include <cstring>
#include <new>

MappingRecord* MappingRecord::Create(CDemuxBaseParser* parser, uint32_t id, uint32_t contentType, CIMappedPin* pin,
                                     const uint8_t* extra) {
  MappingRecord* record = new (std::nothrow) MappingRecord;
  if (!record) return nullptr;
  if (contentType == 0 && extra) {
    // Allocated before any reference is taken, so the failure path only has to delete the record.
    // For other content types extra stays null.
    record->extra = new (std::nothrow) uint8_t[8];
    if (!record->extra) {
      delete record;
      return nullptr;
    }
    std::memcpy(record->extra, extra, 8);
  }
  record->parser = parser;
  record->id = id;
  record->contentType = contentType;
  record->pin = pin;
  if (parser) parser->AddRef();
  if (pin) pin->AddRef();
  return record;
}

void MappingRecord::Destroy(MappingRecord* record) {
  if (!record) return;
  if (record->parser) record->parser->Release();
  if (record->pin) record->pin->Release();
  delete[] record->extra;
  delete record;
}
