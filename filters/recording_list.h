// The recording list file (".lst"): the ring of up to eight program-stream files that a time-shift
// writer keeps extending and the recording playback source reads while it grows. 4,272
// little-endian bytes: newest index, oldest index, file count, change counter (int32 each), then
// eight 532-byte entries; entry k holds the file whose index modulo 8 is k (12 bytes not read,
// then the name in UTF-16, at most 260 units with its NUL). File indexes only grow.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRecordingListBytes = 4272;
constexpr int kRecordingListSlots = 8;
constexpr size_t kRecordingListEntryBytes = 532;
constexpr size_t kRecordingListNameUnits = 260;

struct RecordingList {
  int32_t newest = 0;
  int32_t oldest = 0;
  int32_t count = 0;
  int32_t changeCounter = 0;
  char16_t names[kRecordingListSlots][kRecordingListNameUnits] = {};

  // The live indexes run from oldest to oldest + count - 1.
  int32_t Last() const { return oldest + count - 1; }
  bool Holds(int32_t index) const { return count > 0 && index >= oldest && index <= Last(); }
  const char16_t* NameOf(int32_t index) const { return names[index % kRecordingListSlots]; }
};

// Reads a whole list file. False (and the list untouched) unless all 4,272 bytes are there and
// 0 <= oldest <= newest, newest - oldest <= 7, 0 <= count <= 8, and a non-empty list's count
// matches its indexes. Every name is ended with a NUL within its field.
bool ParseRecordingList(const uint8_t* data, size_t size, RecordingList* list);
// Writes the list's 4,272 bytes (the unread bytes of each entry zero).
void SerializeRecordingList(const RecordingList& list, uint8_t* out);
