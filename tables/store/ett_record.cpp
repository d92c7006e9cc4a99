/*
 * Allocates each text in one block with its header and swaps it into a list by key.
 */
#include "tables/store/ett_record.h"

#include <cstdlib>
#include <cstring>

EttRecord* NewEttRecord(uint32_t etmId, uint8_t version, const char16_t* text, size_t units) {
  // The upper bound keeps 32 + 2 * units from wrapping around.
  if (units == 0 || units > (SIZE_MAX - 32) / 2) return nullptr;
  auto* record = static_cast<EttRecord*>(std::calloc(1, 32 + 2 * units));
  if (!record) return nullptr;
  record->link.key = int64_t(etmId);
  record->version = version;
  char16_t* out = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(record) + offsetof(EttRecord, text));
  // Reads one unit less than asked: units = 5 copies 4 into a 42-byte block.
  std::memcpy(out, text, 2 * (units - 1));
  out[units - 1] = 0;
  return record;
}

void ReplaceEttRecord(SortedList<EttRecord>& texts, EttRecord* record) {
  SortedList<EttRecord>::Walk walk(texts);
  while (EttRecord* old = walk.TakeNext()) {
    if (old->link.key != record->link.key) continue;
    texts.Remove(old);
    std::free(old);
    break;
  }
  texts.Insert(record);
}
