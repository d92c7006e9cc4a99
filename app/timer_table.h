// Adding, testing, timing, listing and removing recording timers. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/timer_record.h"
#include "common/hresult.h"

constexpr int64_t kTimerWeek = 604800;
constexpr int64_t kTimerDay = 86400;
// 1970-01-04 00:00, a Sunday: weeks are counted from here.
constexpr int64_t kTimerFirstSunday = 259200;
constexpr int32_t kMaxTimerDuration = 86400;

// Times read from a settings file can be anything: sums saturate instead of overflowing.
inline int64_t AddSeconds(int64_t t, int64_t seconds) {
  int64_t sum;
  if (__builtin_add_overflow(t, seconds, &sum)) return seconds > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}
inline int64_t SubtractSeconds(int64_t t, int64_t seconds) {
  int64_t difference;
  if (__builtin_sub_overflow(t, seconds, &difference)) return seconds < 0 ? INT64_MAX : INT64_MIN;
  return difference;
}
// A local time's place in its week, counted from Sunday 00:00 (also before 1970-01-04).
inline uint32_t TimerWeekPosition(int64_t localTime) {
  int64_t r = localTime % kTimerWeek;
  if (r < 0) r += kTimerWeek;
  return uint32_t((r - kTimerFirstSunday + kTimerWeek) % kTimerWeek);
}

// Gives every new record its identity; the Windows build installs CoCreateGuid. Null restores
// the built-in random source.
using TimerIdentitySource = void (*)(TimerIdentity* identity);
void SetTimerIdentitySource(TimerIdentitySource source);

// Where AddTimer's refusals are shown; the Windows build installs the error box. Null: nowhere.
using TimerMessageSink = void (*)(const char* text);
void SetTimerMessageSink(TimerMessageSink sink);

// Ends the recording a graph makes for a timer that is being removed. The graph engine supplies
// it: under the graph's lock it changes the mode (GetTimerStopMode), lowers the graph's
// recording count and clears its recorded-timer identity.
using TimerRecordingStop = void (*)(CBDAFilterGraph* graph, const TimerRecord& timer);
void SetTimerRecordingStop(TimerRecordingStop stop);

// The mode a recording graph goes to when its timer is removed: false when nothing changes.
bool GetTimerStopMode(uint8_t tunerState, uint8_t playerState, uint8_t* newTunerState, uint8_t* newPlayerState);

void InitTimerTable(TimerTable* table);
void InitTimerRecord(TimerRecord* record);

// S_OK, or E_FAIL after showing why (full table, conflict, bad duration).
HRESULT AddTimer(TimerTable* table, const TuneRequest& channel, uint32_t start, uint32_t end, const char16_t* name,
                 uint8_t mode, uint8_t weekdayMask, int64_t localStart, int32_t duration);

uint32_t CountTimerConflicts(const TimerTable* table, uint32_t start, uint32_t end, uint8_t mode, uint8_t weekdayMask,
                             int64_t localStart, int32_t duration);
uint32_t CountTimerOverlap(const TimerRecord& a, const TimerRecord& b);
uint32_t CountWeeklyOverlap(int64_t weeklyStart, int32_t weeklyDuration, uint8_t weekdayMask, int64_t otherStart,
                            int32_t otherDuration);
uint32_t CountWeeklyWeeklyOverlap(int64_t firstStart, int32_t firstDuration, uint8_t firstMask, int64_t secondStart,
                                  int32_t secondDuration, uint8_t secondMask);

// The most timers of the table recording at one moment during any occurrence of a prospective
// timer: AddTimer refuses when these plus the new one need more tuners than are running. The
// duration is at most kMaxTimerDuration, as AddTimer checks.
uint32_t CountPeakTimers(const TimerTable* table, uint8_t mode, uint8_t weekdayMask, int64_t localStart,
                         int32_t duration);

bool IsTimerActive(const TimerTable* table, int64_t localStart, uint32_t span, uint64_t channelKey);
// 0xFFFFFFFF when no timer is due.
uint32_t GetSecondsToNextTimer(const TimerTable* table, int64_t localNow);

// The timers list's line; returns the characters written (0, with an empty text, when the
// record's times cannot be shown).
size_t FormatTimerLine(const TimerRecord& record, wchar_t* out, size_t capacity);

// E_INVALIDARG for an index outside the table.
HRESULT RemoveTimer(TimerTable* table, int32_t index);
