// The recording list reader over any bytes: an accepted list keeps its indexes in range and
// every name ends within its field.
#include <cstdlib>
#include <vector>

#include "filters/recording_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);
  // Short inputs are padded to a whole list now and then, so the checks past the size are reached.
  if (size && (data[0] & 1) && size < kRecordingListBytes) exact.resize(kRecordingListBytes, 0);
  RecordingList list;
  if (!ParseRecordingList(exact.data(), exact.size(), &list)) return 0;
  if (list.oldest < 0 || list.newest < list.oldest || list.newest - list.oldest > 7) std::abort();
  if (list.count < 0 || list.count > kRecordingListSlots) std::abort();
  for (int32_t i = list.oldest; i <= list.Last(); ++i) {
    const char16_t* name = list.NameOf(i);
    size_t n = 0;
    while (name[n]) ++n;
    if (n >= kRecordingListNameUnits) std::abort();
  }
  return 0;
}
