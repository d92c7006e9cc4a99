/*
 * Decides whether a new recording timer fits beside the existing ones, stores it, and answers
 * whether a channel is being recorded and how long until the next start. Used records stay packed:
 * AddTimer writes at index count and then raises it, while RemoveTimer closes the gap.
 * InitTimerTable has to run first, because the other table functions rely on count. File-level
 * hooks supply identities, receive refusal texts and stop a running graph; the last two may be
 * null. The time queries work on LocalStart and Duration, not on the UTC Start and End.
 */
#include "app/timer_table.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>

#include "app/tuner_manager.h"

namespace {

void RandomIdentity(TimerIdentity* identity) {
  // Seeded on the first call and then shared, so later identities continue one sequence.
  static std::mt19937_64 generator{std::random_device{}()};
  uint64_t a = generator(), b = generator();
  std::memcpy(identity, &a, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(identity) + 8, &b, 8);
  // The top four bits give way to the version: 0xABCD becomes 0x4BCD. The next line likewise sets
  // the two variant bits, turning 0xFF into 0xBF.
  identity->Data3 = uint16_t((identity->Data3 & 0x0FFF) | 0x4000);  // version 4
  identity->Data4[0] = uint8_t((identity->Data4[0] & 0x3F) | 0x80);
}

TimerIdentitySource g_identitySource = RandomIdentity;
TimerMessageSink g_messageSink = nullptr;
TimerRecordingStop g_recordingStop = nullptr;

void Report(const char* text) {
  if (g_messageSink) g_messageSink(text);
}

// Sunday is 0, as in tm_wday; a time that cannot be converted also gives 0.
int LocalWeekday(time_t t) {
  struct tm local {};
#ifdef _WIN32
  if (localtime_s(&local, &t) != 0) return 0;
#else
  if (!localtime_r(&t, &local)) return 0;
#endif
  return local.tm_wday;
}

// Copies at most capacity - 1 units and terminates.
void CopyName(char16_t* out, size_t capacity, const char16_t* name) {
  size_t n = 0;
  if (name)
    while (n + 1 < capacity && name[n]) {
      out[n] = name[n];
      ++n;
    }
  // Clearing the whole tail, not just one unit, keeps old text out of a record that is stored byte
  // for byte. A null name leaves the buffer all zero.
  std::fill(out + n, out + capacity, u'\0');
}

}  // namespace

void SetTimerIdentitySource(TimerIdentitySource source) { g_identitySource = source ? source : RandomIdentity; }
void SetTimerMessageSink(TimerMessageSink sink) { g_messageSink = sink; }
void SetTimerRecordingStop(TimerRecordingStop stop) { g_recordingStop = stop; }

bool GetTimerStopMode(uint8_t tunerState, uint8_t playerState, uint8_t* newTunerState, uint8_t* newPlayerState) {
  if (tunerState != 48) return false;  // not recording
  // States 0 and 3 end with the tuner at 0, while state 2 falls back to 32. The outputs are
  // untouched whenever the result is false.
  switch (playerState) {
    case 0:
    case 3:
      *newTunerState = 0;
      *newPlayerState = playerState;
      return true;
    case 2:
      *newTunerState = 32;
      *newPlayerState = 2;
      return true;
    default:
      return false;
  }
}

void InitTimerRecord(TimerRecord* record) {
  std::memset(record, 0, sizeof *record);
  time_t now = time(nullptr);
  // Gives the next full hour, strictly after now: 10:20 and 10:00 both become 11:00.
  uint32_t start = uint32_t((int64_t(now) + 3600) / 3600 * 3600);
  record->Start = start;
  record->End = start + 3600;
  CopyName(record->Name, std::size(record->Name), u"Timer Record");
  record->Mode = kTimerOnce;
  // A Wednesday start has weekday 3, and 0x40 >> 3 is 0x08.
  record->WeekdayMask = uint8_t(0x40 >> LocalWeekday(time_t(start)));
  record->InProgress = 0;
  record->RecordingGraph = nullptr;
  record->reserved584 = -1;
  g_identitySource(&record->Identity);
}

void InitTimerTable(TimerTable* table) {
  for (TimerRecord& record : table->records) {
    InitTimerRecord(&record);
    record.Start = 0;
    record.End = 0;
    record.Name[0] = 0;
    record.InProgress = 0;
  }
  table->count = 0;
}

HRESULT AddTimer(TimerTable* table, const TuneRequest& channel, uint32_t start, uint32_t end, const char16_t* name,
                 uint8_t mode, uint8_t weekdayMask, int64_t localStart, int32_t duration) {
  if (table->count >= kMaxTimers) {
    Report("Can not add timer, timer list is full.");
    return E_FAIL;
  }
  // Checked before the conflict count, which needs a duration within this limit.
  if (duration < 1 || duration > kMaxTimerDuration) {
    Report("Invalid duration.");
    return E_FAIL;
  }
  // Each timer records on a tuner graph of its own: refuse only when, at some moment, the
  // timers recording then and the new one need more graphs than are running.
  uint32_t graphs = table->owner ? table->owner->graphCount : 0;
  // With two graphs, a peak of one passes (2 > 2 is false) and a peak of two is refused. Without
  // an owner, graphs is 0 and the timer is refused as a conflict.
  if (CountPeakTimers(table, mode, weekdayMask, localStart, duration) + 1 > graphs) {
    Report("Timer conflicts with an existing timer.");
    return E_FAIL;
  }
  TimerRecord& record = table->records[table->count];
  record.Channel = channel;
  record.Start = start;
  record.End = end;
  CopyName(record.Name, std::size(record.Name), name);
  record.InProgress = 0;
  record.Mode = mode;
  record.WeekdayMask = weekdayMask;
  record.RecordingGraph = nullptr;
  g_identitySource(&record.Identity);
  record.LocalStart = localStart;
  record.Duration = duration;
  ++table->count;
  return S_OK;
}

bool IsTimerActive(const TimerTable* table, int64_t localStart, uint32_t span, uint64_t channelKey) {
  for (int32_t i = 0; i < table->count; ++i) {
    const TimerRecord& r = table->records[i];
    if (r.Channel.key.value != channelKey) continue;
    // Both ranges exclude their end: a timer from 1000 lasting 600 seconds is not active for a
    // query starting at 1600.
    if (r.Mode == kTimerOnce && r.LocalStart < AddSeconds(localStart, span) &&
        localStart < AddSeconds(r.LocalStart, r.Duration))
      return true;
    if (r.Mode == kTimerWeekly &&
        CountWeeklyOverlap(r.LocalStart, r.Duration, r.WeekdayMask, localStart, int32_t(span)))
      return true;
  }
  return false;
}

uint32_t GetSecondsToNextTimer(const TimerTable* table, int64_t localNow) {
  constexpr uint32_t kWeek = uint32_t(kTimerWeek);
  uint32_t m = 0xFFFFFFFFu;
  uint32_t position = TimerWeekPosition(localNow);
  for (int32_t i = 0; i < table->count; ++i) {
    const TimerRecord& t = table->records[i];
    if (t.Mode == kTimerWeekly) {
      for (uint32_t k = 0; k < 7; ++k) {
        if (!(t.WeekdayMask & (0x40 >> k))) continue;
        // Adding a week before the modulo keeps the unsigned difference from wrapping. On
        // Wednesday 20:00 (331200), a Monday 18:00 start (151200) gives 424800 seconds, or 4 days
        // 22 hours. A start exactly now gives 0.
        uint32_t x =
            ((uint32_t(t.LocalStart) % uint32_t(kTimerDay) + k * uint32_t(kTimerDay)) - position + kWeek) % kWeek;
        m = std::min(m, x);
      }
    } else if (t.Mode == kTimerOnce) {
      // A timer that has ended is not due again; one that is recording now is due now.
      if (AddSeconds(t.LocalStart, t.Duration) <= localNow) continue;
      // Subtracting as unsigned avoids signed overflow for extreme stored times; a wait too long
      // for 32 bits fails the next test and leaves m alone.
      uint64_t wait = t.LocalStart <= localNow ? 0 : uint64_t(t.LocalStart) - uint64_t(localNow);
      if (wait < m) m = uint32_t(wait);
    }
  }
  return m;
}

HRESULT RemoveTimer(TimerTable* table, int32_t index) {
  if (index < 0 || index >= table->count) return E_INVALIDARG;
  TimerRecord& record = table->records[index];
  // The graph is stopped while the record is still in place, since the hook receives a reference
  // to it and the move below overwrites it.
  if (record.RecordingGraph) {
    if (g_recordingStop) g_recordingStop(record.RecordingGraph, record);
    record.RecordingGraph = nullptr;
  }
  record.InProgress = 0;
  --table->count;
  // count is already lowered, so removing index 1 of 5 moves 3 records, and removing the last
  // moves none. Later timers shift down by one index.
  std::memmove(&table->records[index], &table->records[index + 1], sizeof(TimerRecord) * size_t(table->count - index));
  return S_OK;
}
