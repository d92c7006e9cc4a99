// A load test of the timer table: one-minute timers on random listed channels for the next
// eight hours, one per tuner and minute.
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "common/format_text.h"
#include "shell/main_window.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"

namespace {

constexpr int kMinutes = 480;
constexpr size_t kMaxChannels = 256;

// The local calendar time of a UTC time, counted in seconds as if it were UTC.
int64_t LocalSeconds(time_t utc) {
  struct tm local = {};
  if (localtime_s(&local, &utc) != 0) return int64_t(utc);
  return int64_t(_mkgmtime64(&local));
}

}  // namespace

void RunRandomTimerTest() {
  TunerManager& m = *g_tunerManager;
  int64_t start = (int64_t(time(nullptr)) + 60) / 60 * 60;
  int64_t localStart = LocalSeconds(time_t(start));
  std::vector<TuneRequest> channels;
  {
    ChannelListGuard lock;
    SortedList<ChannelNode>::Walk walk(ChannelList);
    while (ChannelNode* node = walk.TakeNext())
      if (node->record.enabled && channels.size() < kMaxChannels) channels.push_back(node->record.tune);
  }
  if (channels.empty()) return;
  int number = 0;
  for (int minute = 0; minute < kMinutes; ++minute, start += 60, localStart += 60) {
    for (uint32_t graph = 0; graph < m.graphCount && graph < kMaxTuners; ++graph) {
      if (!m.graphs[graph]) continue;
      char narrow[32];
      FormatText(narrow, sizeof narrow, "random timer %d", number++);
      char16_t name[32] = {};
      for (size_t i = 0; i + 1 < 32 && narrow[i]; ++i) name[i] = char16_t(narrow[i]);
      const TuneRequest& channel = channels[size_t(rand()) % channels.size()];
      // The first refusal (shown by AddTimer) ends the test.
      if (FAILED(
              AddTimer(&m.timers, channel, uint32_t(start), uint32_t(start + 60), name, kTimerOnce, 0, localStart, 60)))
        return;
    }
  }
}
