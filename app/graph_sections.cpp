// The graph's side of the table sections: its poll hands each popped section to the dispatcher,
// and the handlers write into the graph through CITableTarget.
#include "app/bda_filter_graph.h"
#include "tables/sections/section_dispatcher.h"
#include "tables/text/dvb_text.h"

void CBDAFilterGraph::OnSection(const uint8_t* section, long length, long channelMap, long physicalChannel,
                                long modulation, long, uint16_t pid) {
  if (!section || length < 0) return;
  const SectionStamp stamp = {uint32_t(channelMap), uint32_t(physicalChannel), uint32_t(modulation), pid};
  DispatchSection(*this, section, size_t(length), stamp, DecodeDvbText);
}

SortedList<PsiPidEntry>& CBDAFilterGraph::PsiPids() { return psiPids; }
void CBDAFilterGraph::LockPidList() { pidListLock.Lock(); }
void CBDAFilterGraph::UnlockPidList() { pidListLock.Unlock(); }
void CBDAFilterGraph::LockChannelAdd() { channelAddLock.Lock(); }
void CBDAFilterGraph::UnlockChannelAdd() { channelAddLock.Unlock(); }
uint8_t* CBDAFilterGraph::KeptMgt() {
  static_assert(sizeof keptMgt == kKeptMgtSize);
  return keptMgt;
}
void CBDAFilterGraph::SetEitCount(uint32_t count) { eitCount = count; }
uint32_t CBDAFilterGraph::ScanChannel() { return scanChannel; }
void CBDAFilterGraph::SetSystemTime(uint32_t time) { systemTime = time; }
