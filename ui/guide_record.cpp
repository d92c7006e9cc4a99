/*
 * Turns a guide programme into a timer. Both entry points reduce the programme to a UTC start and
 * end, a local start counted as calendar seconds and a duration, then go through Add to the tuner
 * manager's timer table. RecordOnce is given the tune request, while RecordFromGuide looks it up
 * by channel key and lets the menu command choose the mode and weekday mask.
 */
#include "ui/guide_record.h"

#include <algorithm>
#include <iterator>

#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "resources/guide_ids.h"
#include "tables/store/channel_list.h"
#include "tables/store/channel_list_lock.h"
#include "ui/guide_grid.h"
#include "ui/local_time.h"
#include "ui/timer_dialog.h"

namespace {

// The request is copied while the guard is held, so the caller keeps nothing that points into the
// list. `tune` is left as it was when the key is not found.
bool FindChannel(uint64_t key, TuneRequest* tune) {
  ChannelListGuard lock;
  SortedList<ChannelNode>::Walk channels(ChannelList);
  while (ChannelNode* channel = channels.TakeNext()) {
    if (channel->record.Key().value != key) continue;
    *tune = channel->record.tune;
    return true;
  }
  return false;
}

bool Add(const TuneRequest& channel, uint32_t start, uint32_t end, const char16_t* name, uint8_t mode, uint8_t days,
         int64_t localStart, int32_t duration) {
  return g_tunerManager &&
         SUCCEEDED(AddTimer(&g_tunerManager->timers, channel, start, end, name, mode, days, localStart, duration));
}

}  // namespace

bool RecordOnce(const GuideEvent& p, const TuneRequest& channel) {
  int64_t local;
  if (!LocalSeconds(p.start, &local)) return false;
  return Add(channel, uint32_t(p.start), uint32_t(p.End()), p.title, kTimerOnce, 0, local, int32_t(p.duration));
}

bool RecordFromGuide(HWND owner, int command, const GuideEvent& p, uint64_t channelKey) {
  TuneRequest tune;
  LocalCalendar local;
  if (!FindChannel(channelKey, &tune) || !ToLocalCalendar(p.start, &local)) return false;
  const uint32_t start = uint32_t(p.start), end = uint32_t(p.End());
  const int64_t localStart = CalendarSeconds(local);
  // The cap keeps a duration above INT32_MAX from turning negative.
  const int32_t duration = int32_t(std::min<uint32_t>(p.duration, INT32_MAX));
  // One bit per day, from Sunday at 0x40 down to Saturday at 0x01: a Wednesday (3) gives 0x40 >> 3
  // = 0x08.
  const uint8_t weekday = uint8_t(0x40 >> local.weekday);
  switch (command) {
    case IDM_RECORD_ONCE:
      return Add(tune, start, end, p.title, kTimerOnce, 0, localStart, duration);
    case IDM_RECORD_DAILY:
      return Add(tune, start, end, p.title, kTimerWeekly, kTimerDaily, localStart, duration);
    case IDM_RECORD_WEEKLY:
      return Add(tune, start, end, p.title, kTimerWeekly, weekday, localStart, duration);
    case IDM_RECORD_WEEKDAYS:
      return Add(tune, start, end, p.title, kTimerWeekly, kTimerMondayToFriday, localStart, duration);
    case IDM_RECORD_CUSTOM: {
      TimerRecord record;
      InitTimerRecord(&record);
      record.Channel = tune;
      record.Start = start;
      record.End = end;
      record.Duration = duration;
      record.LocalStart = localStart;
      std::fill(std::begin(record.Name), std::end(record.Name), u'\0');
      std::copy(p.title, p.title + std::size(p.title) - 1, record.Name);
      record.Mode = kTimerOnce;
      record.WeekdayMask = weekday;
      // Any answer but 1 adds no timer. On 1 the record goes on as the dialog left it, so channel,
      // times and name may differ from the programme's.
      if (ShowSetTimerDialog(owner, &record) != 1) return false;
      return Add(record.Channel, record.Start, record.End, record.Name, record.Mode, record.WeekdayMask,
                 record.LocalStart, record.Duration);
    }
  }
  return false;
}
