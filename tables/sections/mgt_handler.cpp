#include <cstring>

#include "app/bda_filter_graph.h"
#include "common/bounded_reader.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "tables/store/remove_stale_events.h"
#include "tables/sections/section_validators.h"

namespace {

uint8_t Version(const uint8_t* section) { return (section[5] >> 1) & 0x1F; }

}  // namespace

void CBDAFilterGraph::ParseMgt(const uint8_t* section, size_t length, uint8_t physicalChannel) {
  if (keptMgt[0] != 0 && Version(keptMgt) == Version(section)) return;
  size_t whole = SectionLength(section) + 3;
  if (whole > sizeof keptMgt || whole > length) return;
  std::memcpy(keptMgt, section, whole);

  {
    CriticalSectionGuard lock(pidListLock);
    FreeCircularList(psiPids);
    eitCount = 0;
    BoundedReader r(section, length - 4);
    r.Skip(9);
    unsigned tables = r.U16();
    for (unsigned i = 0; i < tables && r.Ok(); ++i) {
      uint16_t type = r.U16();
      r.SkipBits(3);
      uint16_t pid = uint16_t(r.Bits(13));
      r.SkipBits(3);
      uint8_t version = uint8_t(r.Bits(5));
      r.Skip(4);  // number_bytes
      r.SkipBits(4);
      r.Skip(r.Bits(12));
      if (r.Overrun()) break;
      if (type == 0x0004 || (type >= 0x0200 && type <= 0x027F)) {
        AddPsiPid(psiPids, pid, 0xCC);
      } else if (type >= 0x0100 && type <= 0x017F) {
        ++eitCount;
        // Takes ChannelListLock under the PID list lock: the allowed order.
        RemoveStaleEvents(pid, version, physicalChannel);
        AddPsiPid(psiPids, pid, 0xCB);
      }
    }
  }

  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk walk(ChannelList);
  while (ChannelNode* channel = walk.TakeNext())
    if (channel->record.Key().Physical() == physicalChannel) channel->record.eitCount = eitCount;
}
