// Any bytes as the sections one graph's poll pops: the real dispatcher, decoders, checks and
// handlers, with the channel list, the section store and a stand-in for the graph. The first
// byte says whether a scan runs and on which physical channel; then sections back to back, each
// copied into an exact-size heap block (the last one's section_length made to fit what is left).
// ASan and UBSan report any step outside a section; the guide events made must be terminated.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tests/tables/fake_table_target.h"

namespace {

constexpr uint8_t kPhysical = 30;

// Channels the sections can reach: source_ids and program numbers 1 to 3 on the physical
// channel, and one on another.
void AddChannels() {
  for (uint16_t n = 1; n <= 4; ++n) {
    ChannelRecord record{};
    record.tune.key = ChannelKey::Make(10, n, n == 4 ? kPhysical + 1 : kPhysical);
    record.tune.modulation = 1;  // the stamp OnSection gives
    record.sourceId = n;
    record.programNumber = int16_t(n);
    if (ChannelNode* node = NewChannelNode(record)) ChannelList.Insert(node);
  }
}

uint16_t PidOf(uint8_t tableId) {
  if (tableId == kTableIdPat) return kPidPat;
  if ((tableId >= kTableIdMgt && tableId <= kTableIdRrt) || tableId == kTableIdStt) return kPidAtscBase;
  if (tableId == kTableIdPmt) return 0x30;
  return 0x1D00;
}

void CheckTerminated() {
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    SortedList<EventRecord>::Walk events(channel->events);
    while (EventRecord* e = events.TakeNext())
      if (e->title[127] != 0 || !std::memchr(e->rating, 0, sizeof e->rating)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FakeTableTarget graph;
  graph.scanChannel = data[0] & 1 ? kPhysical : 0;
  AddChannels();

  size_t at = 1;
  while (size - at >= kShortHeaderSize) {
    const size_t length = kShortHeaderSize + SectionLength(data + at);
    std::vector<uint8_t> section(data + at, data + at + (length < size - at ? length : size - at));
    if (section.size() < length) {  // the last one: made whole with what there is
      const size_t sectionLength = section.size() - kShortHeaderSize;
      section[1] = uint8_t((section[1] & 0xF0) | sectionLength >> 8);
      section[2] = uint8_t(sectionLength);
    }
    at += section.size();
    graph.OnSection(section, PidOf(section[0]), data[0] & 2 ? kPhysical + 1 : kPhysical);
  }

  CheckTerminated();
  FreeChannelList();
  ClearSectionStore();
  return 0;
}
