/*
 * Converts a recording list between its fixed byte layout and the struct, filling a local copy
 * first so that a refused file changes nothing for the caller.
 */
#include "filters/recording_list.h"

#include <cstring>

#include "common/bounded_reader.h"

bool ParseRecordingList(const uint8_t* data, size_t size, RecordingList* list) {
  if (size != kRecordingListBytes) return false;
  BoundedReader r(data, size);
  RecordingList read;
  read.newest = int32_t(r.U32LE());
  read.oldest = int32_t(r.U32LE());
  read.count = int32_t(r.U32LE());
  read.changeCounter = int32_t(r.U32LE());
  // The sign and order tests come before the subtraction, so it cannot overflow. Newest 9 with
  // oldest 2 gives 7 and passes; oldest 1 gives 8 and is refused, since files 1 and 9 would share
  // slot 1.
  if (read.oldest < 0 || read.oldest > read.newest || read.newest - read.oldest >= kRecordingListSlots) return false;
  if (read.count < 0 || read.count > kRecordingListSlots) return false;
  // Count 0 passes with whatever indexes got this far; newest 9 and oldest 2 otherwise need a
  // count of 8.
  if (read.count > 0 && read.count != read.newest - read.oldest + 1) return false;
  for (auto& name : read.names) {
    r.Skip(12);
    for (char16_t& unit : name) unit = char16_t(r.U16LE());
    name[kRecordingListNameUnits - 1] = 0;
  }
  if (r.Overrun()) return false;
  *list = read;
  return true;
}

void SerializeRecordingList(const RecordingList& list, uint8_t* out) {
  std::memset(out, 0, kRecordingListBytes);
  auto put32 = [](uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  put32(out, list.newest);
  put32(out + 4, list.oldest);
  put32(out + 8, list.count);
  put32(out + 12, list.changeCounter);
  for (int k = 0; k < kRecordingListSlots; ++k) {
    // For k = 1 the name starts at 16 + 532 + 12 = 560.
    uint8_t* name = out + 16 + k * kRecordingListEntryBytes + 12;
    for (size_t i = 0; i < kRecordingListNameUnits; ++i) {
      name[2 * i] = uint8_t(list.names[k][i]);
      name[2 * i + 1] = uint8_t(list.names[k][i] >> 8);
    }
  }
}
