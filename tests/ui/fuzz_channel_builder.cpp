// Any bytes as the sections a scan finds stored for a physical channel: the section store filled
// as it is (whole sections only, nothing checked), then the channel builder over it. The first
// byte says whether the scan still runs; then sections back to back (the last one's
// section_length made to fit what is left), each stored on its table's usual PID. ASan and
// UBSan report any step outside a section; every name made must be terminated.
#include <cstdlib>
#include <vector>

#include "common/psi_section.h"
#include "tables/sections/section_store.h"
#include "tables/store/channel_list.h"
#include "tests/tables/fake_table_target.h"
#include "ui/channel_builder.h"

namespace {

constexpr uint8_t kPhysical = 30;

// A PMT goes where ffmpeg puts program n's: PID 0x1000 + n - 1.
uint16_t PidOf(const std::vector<uint8_t>& section) {
  const uint8_t tableId = section[0];
  if (tableId == kTableIdPat) return kPidPat;
  if (IsSdt(tableId)) return kPidDvbSdt;
  if (IsVct(tableId) || tableId == kTableIdMgt) return kPidAtscBase;
  return uint16_t(0x1000 + ((SectionHeaderOf(section.data(), section.size()).table_id_extension - 1) & 0xFF));
}

void CheckNames() {
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (const ChannelNode* channel = channels.TakeNext())
    if (channel->record.name[15] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FakeTableTarget graph;
  graph.scanChannel = data[0] & 1 ? kPhysical : 0;
  size_t at = 1;
  while (size - at >= kShortHeaderSize) {
    const size_t length = kShortHeaderSize + SectionLength(data + at);
    std::vector<uint8_t> section(data + at, data + at + (length < size - at ? length : size - at));
    if (section.size() < length) {
      const size_t sectionLength = section.size() - kShortHeaderSize;
      section[1] = uint8_t((section[1] & 0xF0) | sectionLength >> 8);
      section[2] = uint8_t(sectionLength);
    }
    at += section.size();
    StoreSection(section.data(), section.size(), 1, 0, kPhysical, PidOf(section));
  }

  ChannelScanContext context = {};
  context.physicalChannel = kPhysical;
  context.modulation = 1;
  BuildScannedChannels(graph, context, FakeTableTarget::Latin1Text);
  CheckNames();
  FreeChannelList();
  ClearSectionStore();
  return 0;
}
