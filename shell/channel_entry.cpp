/*
 * Turns typed digits and dots into up to three numbers, and those into a tune request. How many
 * numbers there are decides the kind, and the kind decides whether the request is copied from the
 * channel list, under its lock, or built from the numbers alone. Refused text yields the Nothing
 * kind, which resolves to false.
 */
#include "shell/channel_entry.h"

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

constexpr uint32_t kLargestNumber = 65535;
constexpr uint32_t kLargestPhysical = 255;

}  // namespace

ChannelEntry ParseChannelEntry(const char* typed, size_t count) {
  ChannelEntry entry;
  uint32_t numbers[3] = {};
  size_t found = 0;
  size_t digits = 0;
  uint32_t value = 0;
  // One pass beyond the text supplies a closing dot, so the last number is stored like the others.
  // "7.1" ends with found at 2, while "7." meets an empty number there and is refused.
  for (size_t i = 0; i <= count; ++i) {
    const bool end = i == count;
    const char c = end ? '.' : typed[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + uint32_t(c - '0');
      // Checked at each digit, so value is at most 655359 here and cannot wrap.
      if (value > kLargestNumber) return entry;
      ++digits;
      continue;
    }
    if (c != '.' || digits == 0) return entry;
    if (found == 3) return entry;  // four numbers or more tune nothing
    numbers[found++] = value;
    value = 0;
    digits = 0;
  }
  switch (found) {
    case 1:
      entry.kind = ChannelEntryKind::Major;
      break;
    case 2:
      entry.kind = ChannelEntryKind::MajorMinor;
      break;
    case 3:
      if (numbers[0] > kLargestPhysical) return entry;
      entry.kind = ChannelEntryKind::Physical;
      break;
    default:
      return entry;
  }
  for (size_t i = 0; i < found; ++i) entry.numbers[i] = numbers[i];
  return entry;
}

bool ResolveChannelEntry(const ChannelEntry& entry, uint8_t channelMap, uint8_t modulation, TuneRequest* request) {
  switch (entry.kind) {
    case ChannelEntryKind::Nothing:
      return false;
    case ChannelEntryKind::Physical:
      *request = TuneRequest{};
      request->key = ChannelKey::Make(entry.numbers[1], uint16_t(entry.numbers[2]), uint8_t(entry.numbers[0]));
      request->channelMap = channelMap;
      request->modulation = modulation;
      return true;
    case ChannelEntryKind::Major:
    case ChannelEntryKind::MajorMinor:
      break;
  }
  const bool withMinor = entry.kind == ChannelEntryKind::MajorMinor;
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* node = walk.TakeNext()) {
    const ChannelKey key = node->record.Key();
    // Typed numbers stop at 65535, so just the low 16 bits of the stored major number are
    // compared.
    if ((key.Major() & 0xFFFF) != entry.numbers[0]) continue;
    if (withMinor && key.Minor() != entry.numbers[1]) continue;
    *request = node->record.tune;
    return true;
  }
  return false;
}
