#include "shell/adjacent_channel.h"

#include <algorithm>
#include <vector>

#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

TuneRequest GetAdjacentChannel(const TuneRequest& current, int direction) {
  // A private copy: the list lock is released before anything is tuned.
  std::vector<TuneRequest> ring;
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* node = walk.TakeNext())
      if (node->record.enabled) ring.push_back(node->record.tune);
  }
  const auto byKey = [](const TuneRequest& a, const TuneRequest& b) { return a.key.SortKey() < b.key.SortKey(); };
  // The list is in key order already; a stable sort keeps equal keys in list order.
  std::stable_sort(ring.begin(), ring.end(), byKey);
  auto at = std::find_if(ring.begin(), ring.end(), [&](const TuneRequest& r) { return r.key == current.key; });
  if (at == ring.end()) at = ring.insert(std::upper_bound(ring.begin(), ring.end(), current, byKey), current);
  const size_t n = ring.size();
  const size_t i = size_t(at - ring.begin());
  return ring[direction == 1 ? (i + 1) % n : (i + n - 1) % n];
}
