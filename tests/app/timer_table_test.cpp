/*
 * Exercises the timer table through its public calls: adding and removing timers, counting
 * overlaps and peaks, finding the next or active timer, and choosing the modes a stopped recording
 * leaves behind. The fixture builds a fresh TunerManager whose table the tests share with it, so
 * setting graphCount on the manager decides how many simultaneous timers AddTimer accepts. Tests
 * either go through Add, which applies the refusal rules, or write records and count directly when
 * they need states AddTimer would reject. The peak rule is also compared with an independent
 * minute-by-minute model on random tables. Message and stop hooks outlive a single test, so
 * TearDown resets them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/timer_table.h"
#include "app/tuner_manager.h"
#include "tests/app/timer_test_support.h"

namespace {

// Mid-December 2026: the 14th is a Monday, the 19th a Saturday.
int64_t Dec(int day, int hour, int minute = 0) { return CalendarSeconds(2026, 12, day, hour, minute); }

// Filled by the sink installed in SetUp. It sits at namespace scope because the sink lambda
// captures nothing, and it is cleared before each fixture test so that whole-vector comparisons
// hold.
std::vector<std::string> g_messages;

class TimerTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With UTC, local times and time() values agree, which the default-record test needs to work
    // out the weekday from Start.
    SetTimeZone("UTC0");
    state_ = std::make_unique<TunerManager>();
    InitTunerManager(state_.get());
    g_messages.clear();
    SetTimerMessageSink([](const char* text) { g_messages.emplace_back(text); });
  }
  void TearDown() override {
    SetTimerMessageSink(nullptr);
    SetTimerRecordingStop(nullptr);
  }

  // Returns AddTimer's result for a timer whose Start and End are the local times narrowed to 32
  // bits, which matches because the fixture runs in UTC. The default key gives the timers one
  // common channel, so tests that care about channels pass their own.
  HRESULT Add(int64_t localStart, int32_t duration, uint8_t mode = kTimerOnce, uint8_t mask = 0,
              uint64_t key = 0x0000000500000503ull, const char16_t* name = u"Timer Record") {
    TuneRequest channel{};
    channel.key.value = key;
    return AddTimer(&state_->timers, channel, uint32_t(localStart), uint32_t(localStart + duration), name, mode, mask,
                    localStart, duration);
  }
  TimerTable& timers() { return state_->timers; }

  std::unique_ptr<TunerManager> state_;
};

// One timer already in the table, a candidate passed as arguments, and the overlap count expected
// between them.
struct OverlapCase {
  const char* what;
  uint8_t existingMode, existingMask;
  int64_t existingStart;
  int32_t existingDuration;
  uint8_t newMode, newMask;
  int64_t newStart;
  int32_t newDuration;
  // Counts overlapping occurrences, not timers: two daily timers at the same hour give 7, one for
  // each weekday.
  uint32_t conflicts;
};

TEST_F(TimerTableTest, ConflictCountsFollowTheWeekArithmetic) {
  // Spans are half-open, so an end equal to a start is no overlap. For weekly timers the mask
  // picks the days and LocalStart gives only the time of day: the Saturday case has a Monday date.
  // That occurrence starts at second 603000 of the week and ends at 606600, which wraps past
  // 604800 to 1800, so it meets a Sunday span that starts at 900.
  const OverlapCase cases[] = {
      {"once overlapping once", kTimerOnce, 0, Dec(16, 20, 30), 3600, kTimerOnce, 0, Dec(16, 20), 3600, 1},
      {"touching spans do not overlap", kTimerOnce, 0, Dec(16, 21), 3600, kTimerOnce, 0, Dec(16, 20), 3600, 0},
      {"daily against daily at the same time", kTimerWeekly, kTimerDaily, Dec(14, 20), 3600, kTimerWeekly, kTimerDaily,
       Dec(15, 20), 3600, 7},
      {"daily against daily at another time", kTimerWeekly, kTimerDaily, Dec(14, 18), 3600, kTimerWeekly, kTimerDaily,
       Dec(14, 20), 3600, 0},
      {"Monday-Friday against a Saturday", kTimerOnce, 0, Dec(19, 20), 3600, kTimerWeekly, kTimerMondayToFriday,
       Dec(14, 20), 3600, 0},
      {"Monday-Friday against a Wednesday", kTimerOnce, 0, Dec(16, 20), 3600, kTimerWeekly, kTimerMondayToFriday,
       Dec(14, 20), 3600, 1},
      {"a once span against Monday-Friday", kTimerWeekly, kTimerMondayToFriday, Dec(14, 20), 3600, kTimerOnce, 0,
       Dec(16, 20, 30), 600, 1},
      {"23:30 Monday runs into Tuesday 00:15", kTimerWeekly, 0x20, Dec(14, 23, 30), 3600, kTimerOnce, 0, Dec(15, 0, 15),
       1800, 1},
      {"23:30 Saturday runs into Sunday across the week", kTimerWeekly, kTimerSaturday, Dec(14, 23, 30), 3600,
       kTimerOnce, 0, Dec(20, 0, 15), 1800, 1},
      {"23:30 Monday does not reach Tuesday 00:30", kTimerWeekly, 0x20, Dec(14, 23, 30), 3600, kTimerOnce, 0,
       Dec(15, 0, 30), 1800, 0},
      {"Monday-Friday against Saturday and Wednesday weekly", kTimerWeekly, 0x09, Dec(14, 20), 3600, kTimerWeekly,
       kTimerMondayToFriday, Dec(14, 20), 3600, 1},
      {"an unknown mode overlaps nothing", 7, kTimerDaily, Dec(16, 20), 3600, kTimerOnce, 0, Dec(16, 20), 3600, 0},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is written in place rather than added, so that even mode 7 reaches the counting
    // code and no tuner limit interferes.
    TimerRecord& existing = timers().records[0];
    InitTimerRecord(&existing);
    existing.Mode = c.existingMode;
    existing.WeekdayMask = c.existingMask;
    existing.LocalStart = c.existingStart;
    existing.Duration = c.existingDuration;
    timers().count = 1;
    // Start and End are zero throughout; the expected counts follow from mode, mask, local start
    // and duration alone.
    EXPECT_EQ(c.conflicts, CountTimerConflicts(&timers(), 0, 0, c.newMode, c.newMask, c.newStart, c.newDuration));
  }
  // A record never conflicts with itself.
  EXPECT_EQ(0u, CountTimerOverlap(timers().records[0], timers().records[0]));
}

TEST_F(TimerTableTest, OneTunerRefusesOverlapsButNotTouchingSpans) {
  state_->graphCount = 1;
  ASSERT_EQ(S_OK, Add(Dec(16, 20), 3600));
  // 20:30-21:30 shares half an hour with the only tuner's 20:00-21:00 timer. The later 21:00 timer
  // is accepted because it begins exactly as the first ends.
  EXPECT_EQ(E_FAIL, Add(Dec(16, 20, 30), 3600));
  EXPECT_EQ(std::vector<std::string>{"Timer conflicts with an existing timer."}, g_messages);
  EXPECT_EQ(S_OK, Add(Dec(16, 21), 3600));
  EXPECT_EQ(2, timers().count);
}

TEST_F(TimerTableTest, TwoTunersTakeTwoTimersAtOnceButNotThree) {
  state_->graphCount = 2;
  ASSERT_EQ(S_OK, Add(Dec(16, 20), 3600));
  ASSERT_EQ(S_OK, Add(Dec(16, 20, 30), 3600));
  // 19:00-22:00 spans 20:30-21:00, when both existing timers record, so the peak already equals
  // the two tuners.
  EXPECT_EQ(E_FAIL, Add(Dec(16, 19), 3 * 3600));
  EXPECT_EQ(2, timers().count);
}

TEST_F(TimerTableTest, AddRefusesOnlyWhenTheTunersRunOut) {
  state_->graphCount = 2;
  // 20:00-21:00 and 21:00-22:00 never record together: 20:30-21:30 meets one at a time, although
  // the summed overlap count reaches the tuner count.
  ASSERT_EQ(S_OK, Add(Dec(16, 20), 3600));
  ASSERT_EQ(S_OK, Add(Dec(16, 21), 3600));
  // The sum is 2, one for each neighbour, yet at most one of them runs at any moment. The Add that
  // follows succeeds because admission goes by the peak, not by this sum.
  EXPECT_EQ(2u, CountTimerConflicts(&timers(), 0, 0, kTimerOnce, 0, Dec(16, 20, 30), 3600));
  EXPECT_EQ(S_OK, Add(Dec(16, 20, 30), 3600));
  EXPECT_TRUE(g_messages.empty());

  // Two daily timers at the same time fit two tuners (7 overlaps); a third does not.
  timers().count = 0;
  ASSERT_EQ(S_OK, Add(Dec(14, 20), 3600, kTimerWeekly, kTimerDaily));
  EXPECT_EQ(7u, CountTimerConflicts(&timers(), 0, 0, kTimerWeekly, kTimerDaily, Dec(14, 20), 3600));
  EXPECT_EQ(S_OK, Add(Dec(15, 20), 3600, kTimerWeekly, kTimerDaily));
  // 20:30-20:40 on weekdays lies inside both daily 20:00-21:00 timers, so the peak is 2 and no
  // tuner is left.
  EXPECT_EQ(E_FAIL, Add(Dec(16, 20, 30), 600, kTimerWeekly, kTimerMondayToFriday));
}

TEST_F(TimerTableTest, WeeklyTimerMeetsAOnceTimerInItsWeek) {
  state_->graphCount = 2;
  ASSERT_EQ(S_OK, Add(Dec(14, 20), 3600, kTimerWeekly, kTimerDaily));
  ASSERT_EQ(S_OK, Add(Dec(30, 20, 15), 1800));  // Wednesday two weeks on
  // On Wednesday the 30th the daily 20:00-21:00 and the once 20:15-20:45 both run inside the
  // candidate's occurrence. The once timer lies in a later week than the candidate's own date, so
  // a weekly candidate has to be tried against the weeks of the once timers too.
  EXPECT_EQ(2u, CountPeakTimers(&timers(), kTimerWeekly, kTimerMondayToFriday, Dec(14, 20), 3600));
  EXPECT_EQ(E_FAIL, Add(Dec(14, 20), 3600, kTimerWeekly, kTimerMondayToFriday));
  // Weekends are free of the once timer.
  EXPECT_EQ(S_OK, Add(Dec(14, 20), 3600, kTimerWeekly, 0x41));
  // The 20th is a Sunday: the daily timer and the weekend one just added both cover 20:30-20:40.
  // The refused Monday-Friday timer left nothing behind.
  EXPECT_EQ(2u, CountPeakTimers(&timers(), kTimerOnce, 0, Dec(20, 20, 30), 600));
  // An occurrence at 23:30 on Saturday runs into the Sunday that starts the next week.
  ASSERT_EQ(S_OK, Add(Dec(19, 23, 30), 3600, kTimerWeekly, kTimerSaturday));
  // The occurrence of Saturday the 26th ends at 00:30 on Sunday the 27th, so a span from 00:15
  // meets it and one from 00:30 only touches it.
  EXPECT_EQ(1u, CountPeakTimers(&timers(), kTimerOnce, 0, Dec(27, 0, 15), 1800));
  EXPECT_EQ(0u, CountPeakTimers(&timers(), kTimerOnce, 0, Dec(27, 0, 30), 1800));
}

TEST_F(TimerTableTest, RefusalsLeaveTheTableUnchanged) {
  // Far more graphs than these timers need, so the refusals below come from the duration or the
  // full table and not from a lack of tuners.
  state_->graphCount = 600;
  // Accepted durations run from 1 second to 86400, one day; zero, negative and 86401 are refused
  // with the same message.
  EXPECT_EQ(E_FAIL, Add(Dec(16, 20), 0));
  EXPECT_EQ(E_FAIL, Add(Dec(16, 20), 86401));
  EXPECT_EQ(E_FAIL, Add(Dec(16, 20), -60));
  EXPECT_EQ(0, timers().count);
  EXPECT_EQ(std::vector<std::string>(3, "Invalid duration."), g_messages);
  EXPECT_EQ(S_OK, Add(Dec(16, 20), 86400));

  g_messages.clear();
  // Starts at 1 because the 86400-second timer already holds a slot. The starts are a day apart,
  // so no two timers overlap.
  for (int i = 1; i < kMaxTimers; ++i) ASSERT_EQ(S_OK, Add(Dec(16, 20) + i * 86400, 60)) << i;
  // The 1st at 03:00 meets no other timer, which leaves the full table as the only reason to
  // refuse.
  EXPECT_EQ(E_FAIL, Add(Dec(1, 3), 60));
  EXPECT_EQ(kMaxTimers, timers().count);
  EXPECT_EQ(std::vector<std::string>{"Can not add timer, timer list is full."}, g_messages);

  // No tuner graph runs: nothing can record.
  state_->graphCount = 0;
  timers().count = 0;
  // Even a peak of 0 does not fit when there are 0 tuners.
  EXPECT_EQ(E_FAIL, Add(Dec(16, 20), 60));
}

TEST_F(TimerTableTest, AddedRecordHoldsItsValues) {
  state_->graphCount = 1;
  std::u16string longName(300, u'x');
  TuneRequest channel{};
  channel.key.value = 0x0000000700000A19ull;
  channel.channelMap = 2;
  channel.modulation = 8;
  // Start and End are stored as passed: 1000 and 4600 have nothing to do with the local start. The
  // 300-character name is cut to 255 so that the terminator still fits.
  ASSERT_EQ(S_OK, AddTimer(&timers(), channel, 1000, 4600, longName.c_str(), kTimerWeekly, 0x22, Dec(14, 8), 3600));
  // Added so that two identities can be compared. One tuner is enough, because 10:00 lies clear of
  // the weekly 08:00-09:00.
  ASSERT_EQ(S_OK, Add(Dec(14, 10), 60));
  const TimerRecord& r = timers().records[0];
  EXPECT_EQ(0x0000000700000A19ull, r.Channel.key.value);
  EXPECT_EQ(2, r.Channel.channelMap);
  EXPECT_EQ(8, r.Channel.modulation);
  EXPECT_EQ(1000u, r.Start);
  EXPECT_EQ(4600u, r.End);
  EXPECT_EQ(std::u16string(255, u'x'), std::u16string(r.Name));
  EXPECT_EQ(kTimerWeekly, r.Mode);
  EXPECT_EQ(0x22, r.WeekdayMask);
  EXPECT_EQ(Dec(14, 8), r.LocalStart);
  EXPECT_EQ(3600, r.Duration);
  EXPECT_EQ(0, r.InProgress);
  EXPECT_EQ(nullptr, r.RecordingGraph);
  EXPECT_FALSE(r.Identity == timers().records[1].Identity);
}

TEST_F(TimerTableTest, NewRecordDefaultsToTheNextFullHour) {
  time_t before = time(nullptr);
  TimerRecord r;
  InitTimerRecord(&r);
  EXPECT_EQ(0u, r.Start % 3600);
  // The hour is strictly later than now: at exactly 10:00:00 the default start is 11:00, not
  // 10:00.
  EXPECT_GT(int64_t(r.Start), int64_t(before));
  EXPECT_LE(int64_t(r.Start), int64_t(before) + 3600);
  EXPECT_EQ(r.Start + 3600, r.End);
  EXPECT_EQ(std::u16string(u"Timer Record"), std::u16string(r.Name));
  EXPECT_EQ(kTimerOnce, r.Mode);
  // Sunday is bit 0x40 and Saturday 0x01. Day 0 gives (0 + 4) % 7 = 4, and 0x40 >> 4 = 0x04 is
  // Thursday.
  EXPECT_EQ(0x40 >> ((r.Start / 86400 + 4) % 7), r.WeekdayMask);  // UTC: 1970-01-01 was a Thursday
  EXPECT_EQ(-1, r.reserved584);
  EXPECT_EQ(nullptr, r.RecordingGraph);
  TimerRecord other;
  InitTimerRecord(&other);
  EXPECT_FALSE(r.Identity == other.Identity);

  // The table's unused records have no start, end or name.
  EXPECT_EQ(0, timers().count);
  // The defaults come from InitTimerRecord; setting up the manager does not apply them to empty
  // slots.
  EXPECT_EQ(0u, timers().records[5].Start);
  EXPECT_EQ(0, timers().records[5].Name[0]);
  EXPECT_EQ(state_.get(), timers().owner);
}

TEST_F(TimerTableTest, SecondsToNextTimer) {
  state_->graphCount = 4;
  // 0xFFFFFFFF means that no timer is due, so callers must not treat it as an ordinary wait.
  EXPECT_EQ(0xFFFFFFFFu, GetSecondsToNextTimer(&timers(), Dec(16, 19)));

  ASSERT_EQ(S_OK, Add(Dec(14, 20), 3600, kTimerWeekly, kTimerDaily));
  EXPECT_EQ(3600u, GetSecondsToNextTimer(&timers(), Dec(16, 19)));
  EXPECT_EQ(0u, GetSecondsToNextTimer(&timers(), Dec(16, 20)));
  // Just after today's occurrence began, the next one is tomorrow's.
  EXPECT_EQ(86400u - 60, GetSecondsToNextTimer(&timers(), Dec(16, 20, 1)));

  // Once timers: one that has ended is not due, one recording now is due now.
  timers().count = 0;
  ASSERT_EQ(S_OK, Add(Dec(16, 10), 3600));
  EXPECT_EQ(0xFFFFFFFFu, GetSecondsToNextTimer(&timers(), Dec(16, 19)));
  // A once timer that is already running counts as due now, unlike the weekly one above, which
  // skips ahead to its next occurrence.
  EXPECT_EQ(0u, GetSecondsToNextTimer(&timers(), Dec(16, 10, 30)));
  EXPECT_EQ(7200u, GetSecondsToNextTimer(&timers(), Dec(16, 8)));
  ASSERT_EQ(S_OK, Add(Dec(16, 9), 600));
  // The nearest start wins whatever the table order: 09:00 was added after 10:00 but is reported
  // first.
  EXPECT_EQ(3600u, GetSecondsToNextTimer(&timers(), Dec(16, 8)));
}

TEST_F(TimerTableTest, ActiveTestMatchesTheChannelAndTheSpan) {
  state_->graphCount = 4;
  constexpr uint64_t kKey = 0x0000000200000103ull;
  ASSERT_EQ(S_OK, Add(Dec(16, 20), 3600, kTimerOnce, 0, kKey));
  ASSERT_EQ(S_OK, Add(Dec(14, 6), 1800, kTimerWeekly, kTimerMondayToFriday, kKey));
  // The third argument is a length in seconds, so this asks about 20:30-21:00. The cases below
  // change the key, then start exactly at the timer's end, and both must fail.
  EXPECT_TRUE(IsTimerActive(&timers(), Dec(16, 20, 30), 1800, kKey));
  EXPECT_FALSE(IsTimerActive(&timers(), Dec(16, 20, 30), 1800, kKey + 1));
  EXPECT_FALSE(IsTimerActive(&timers(), Dec(16, 21), 1800, kKey));
  EXPECT_TRUE(IsTimerActive(&timers(), Dec(18, 6), 900, kKey));   // a Friday
  EXPECT_FALSE(IsTimerActive(&timers(), Dec(19, 6), 900, kKey));  // a Saturday
}

// The peak rule against a minute-by-minute count over the weeks the timers touch.
uint32_t BruteForcePeak(const TimerTable& table, uint8_t mode, uint8_t mask, int64_t start, int32_t duration) {
  // Number of timers recording at second t, taking spans as half-open.
  auto activeAt = [&](int64_t t) {
    uint32_t n = 0;
    for (int32_t i = 0; i < table.count; ++i) {
      const TimerRecord& r = table.records[i];
      if (r.Mode == kTimerOnce) {
        n += r.LocalStart <= t && t < r.LocalStart + r.Duration;
      } else {
        for (int k = 0; k < 7; ++k) {
          if (!(r.WeekdayMask & (0x40 >> k))) continue;
          int64_t base = kTimerFirstSunday + r.LocalStart % kTimerDay + k * kTimerDay;
          // The remainder of a negative number is negative in C++, so a week is added and the
          // remainder taken again to land in 0 to one week. Measuring from the occurrence's start
          // also covers one that runs past Saturday midnight, since t on Sunday is then still a
          // small distance into it.
          int64_t into = ((t - base) % kTimerWeek + kTimerWeek) % kTimerWeek;
          n += into < r.Duration;
        }
      }
    }
    return n;
  };
  auto peakOver = [&](int64_t from) {
    uint32_t peak = 0;
    // Steps of 60 seconds miss nothing as long as all starts and durations are whole minutes,
    // which the random test ensures.
    for (int64_t t = from; t < from + duration; t += 60) peak = std::max(peak, activeAt(t));
    return peak;
  };
  if (mode == kTimerOnce) return peakOver(start);
  uint32_t peak = 0;
  // Once timers start in weeks 0 to 2 counted from the 13th and last at most five hours. The extra
  // weeks on both sides catch candidate occurrences that spill over a week's edge, and weeks
  // without once timers.
  for (int week = -1; week <= 5; ++week)
    for (int k = 0; k < 7; ++k)
      if (mask & (0x40 >> k))
        peak = std::max(peak, peakOver(Dec(13, 0) + week * kTimerWeek + k * kTimerDay + start % kTimerDay));
  return peak;
}

TEST_F(TimerTableTest, PeakAgreesWithAMinuteByMinuteCount) {
  // The fixed seed makes a failure repeatable, and the trace names the round.
  std::mt19937 random(2026);
  auto minuteIn = [&](int64_t from, int64_t span) { return from + int64_t(random() % (span / 60)) * 60; };
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    timers().count = 0;
    int n = 1 + random() % 6;
    for (int i = 0; i < n; ++i) {
      TimerRecord& r = timers().records[timers().count++];
      InitTimerRecord(&r);
      r.Mode = random() % 3 == 0 ? kTimerWeekly : kTimerOnce;
      // Zero is possible here and gives a weekly timer that never records. The candidate's mask
      // below is never zero.
      r.WeekdayMask = uint8_t(random() % 128);
      // Dec(13) is a Sunday; three weeks of starts, up to five hours long.
      r.LocalStart = minuteIn(Dec(13, 0), 3 * kTimerWeek);
      r.Duration = int32_t(60 + random() % 300 * 60);
    }
    uint8_t mode = random() % 2 ? kTimerWeekly : kTimerOnce;
    uint8_t mask = uint8_t(1 + random() % 127);
    int64_t start = minuteIn(Dec(13, 0), 3 * kTimerWeek);
    int32_t duration = int32_t(60 + random() % 240 * 60);
    EXPECT_EQ(BruteForcePeak(timers(), mode, mask, start, duration),
              CountPeakTimers(&timers(), mode, mask, start, duration));
  }
}

// Records from a file can hold any times: the arithmetic saturates (UBSan checks the host build).
TEST_F(TimerTableTest, ExtremeTimesFromAFileStayDefined) {
  const int64_t starts[] = {INT64_MIN, INT64_MIN + 1, -1, INT64_MAX - 1, INT64_MAX};
  const int32_t durations[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
  for (int64_t start : starts)
    for (int32_t duration : durations)
      for (uint8_t mode : {kTimerOnce, kTimerWeekly}) {
        // Writes 5 x 5 x 2 = 50 records without a bounds check, so the table must hold at least
        // that many. AddTimer would refuse most of these durations.
        TimerRecord& r = timers().records[timers().count++];
        InitTimerRecord(&r);
        r.Mode = mode;
        r.WeekdayMask = kTimerDaily;
        r.LocalStart = start;
        r.Duration = duration;
      }
  state_->graphCount = 1000;
  for (int64_t start : starts) {
    // The results are ignored on purpose: the calls only have to finish without undefined
    // arithmetic.
    CountTimerConflicts(&timers(), 0, 0, kTimerWeekly, kTimerDaily, start, 3600);
    CountPeakTimers(&timers(), kTimerOnce, 0, start, 86400);
    CountPeakTimers(&timers(), kTimerWeekly, kTimerDaily, start, 86400);
    IsTimerActive(&timers(), start, 0xFFFFFFFFu, 0);
    GetSecondsToNextTimer(&timers(), start);
  }
  wchar_t line[64];
  for (int32_t i = 0; i < timers().count; ++i) FormatTimerLine(timers().records[i], line, 64);
  // A once timer that never ends is running at any time after its start.
  timers().count = 0;
  ASSERT_EQ(S_OK, Add(Dec(16, 20), 60));
  // Changed after the add because AddTimer accepts no duration above 86400. The sum of start and
  // duration would overflow, so the end has to saturate at INT64_MAX.
  timers().records[0].LocalStart = INT64_MAX - 10;
  timers().records[0].Duration = INT32_MAX;
  EXPECT_EQ(0u, GetSecondsToNextTimer(&timers(), INT64_MAX - 5));
  // The candidate's own end saturates as well, and its span still contains the timer's start at
  // INT64_MAX - 10.
  EXPECT_EQ(1u, CountPeakTimers(&timers(), kTimerOnce, 0, INT64_MAX - 100, 3600));
}

// A made-up address that serves only as an identity to compare in the stop hook; it must never be
// dereferenced.
CBDAFilterGraph* const kGraph = reinterpret_cast<CBDAFilterGraph*>(0x1000);
std::vector<std::u16string> g_stopped;

TEST_F(TimerTableTest, RemoveKeepsOrderAndEndsARunningRecording) {
  state_->graphCount = 4;
  for (const char16_t* name : {u"a", u"b", u"c"}) ASSERT_EQ(S_OK, Add(Dec(16, 20), 60, kTimerOnce, 0, 1, name));
  // Valid indexes are 0 to count - 1, so with three timers 3 is already out of range.
  EXPECT_EQ(E_INVALIDARG, RemoveTimer(&timers(), 3));
  EXPECT_EQ(E_INVALIDARG, RemoveTimer(&timers(), -1));

  g_stopped.clear();
  SetTimerRecordingStop([](CBDAFilterGraph* graph, const TimerRecord& timer) {
    EXPECT_EQ(kGraph, graph);
    g_stopped.emplace_back(timer.Name);
  });
  // Both recording fields are set by hand, since no recording really starts here.
  timers().records[0].RecordingGraph = kGraph;
  timers().records[0].InProgress = 1;
  ASSERT_EQ(S_OK, RemoveTimer(&timers(), 0));
  // The hook ran once and saw the name "a", so it received the removed timer's record and not the
  // one that moved into its slot.
  EXPECT_EQ(std::vector<std::u16string>{u"a"}, g_stopped);
  ASSERT_EQ(2, timers().count);
  EXPECT_EQ(std::u16string(u"b"), timers().records[0].Name);
  EXPECT_EQ(std::u16string(u"c"), timers().records[1].Name);
  ASSERT_EQ(S_OK, RemoveTimer(&timers(), 1));
  ASSERT_EQ(S_OK, RemoveTimer(&timers(), 0));
  EXPECT_EQ(0, timers().count);
  // Removing the two idle timers did not call the stop hook.
  EXPECT_EQ(1u, g_stopped.size());
}

// Gives the tuner and player modes that should follow when a timer's recording stops, or false
// when nothing should change. Only tuner mode 48 changes here, and not with player mode 1; with
// player mode 2 it becomes 32, otherwise 0. The player mode is kept.
TEST(TimerStopMode, RecordingGraphsLeaveRecording) {
  struct {
    uint8_t tuner, player;
    bool changes;
    uint8_t newTuner, newPlayer;
  } cases[] = {
      {48, 0, true, 0, 0},  {48, 3, true, 0, 3},  {48, 2, true, 32, 2}, {48, 1, false, 0, 0},
      {32, 2, false, 0, 0}, {16, 1, false, 0, 0}, {0, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    // 0xEE is no expected result, so an output left unwritten shows up as a mismatch. When the
    // call returns false the outputs are not checked.
    uint8_t tuner = 0xEE, player = 0xEE;
    EXPECT_EQ(c.changes, GetTimerStopMode(c.tuner, c.player, &tuner, &player)) << int(c.tuner) << "," << int(c.player);
    if (c.changes) {
      EXPECT_EQ(c.newTuner, tuner);
      EXPECT_EQ(c.newPlayer, player);
    }
  }
}

}  // namespace
