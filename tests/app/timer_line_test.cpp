#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/timer_table.h"
#include "tests/app/timer_test_support.h"

namespace {

TimerRecord Timer(uint8_t mode, uint8_t mask, int64_t localStart, int32_t duration, uint64_t key,
                  const char16_t* name) {
  TimerRecord r;
  InitTimerRecord(&r);
  r.Mode = mode;
  r.WeekdayMask = mask;
  r.LocalStart = localStart;
  r.Duration = duration;
  r.Channel.key.value = key;
  for (size_t i = 0; (r.Name[i] = name[i]) != 0; ++i) {
  }
  return r;
}

std::wstring Line(const TimerRecord& r, size_t capacity = 512) {
  wchar_t out[512];
  size_t n = FormatTimerLine(r, out, capacity);
  EXPECT_EQ(std::wcslen(out), n);
  return out;
}

// Major 7 (bits 32-47), minor 2 (bits 8-23), physical 19.
constexpr uint64_t kSeven2 = 0x0000000700000213ull;

TEST(TimerLine, TextsForEachKindOfTimer) {
  // The run-time's zone must not move the stored local times.
  SetTimeZone("EST5EDT");
  struct {
    uint8_t mode, mask;
    int64_t start;
    int32_t duration;
    const wchar_t* line;
  } cases[] = {
      {kTimerOnce, 0, CalendarSeconds(2026, 3, 8, 0, 5), 3600, L"03/08   12:05AM- 1:05AM Ch 7.2 News"},
      {kTimerOnce, 0, CalendarSeconds(2026, 12, 31, 12, 0), 5400, L"12/31   12:00PM- 1:30PM Ch 7.2 News"},
      {kTimerOnce, 0, CalendarSeconds(2026, 7, 4, 23, 30), 3600, L"07/04   11:30PM-12:30AM Ch 7.2 News"},
      {kTimerWeekly, 0x7F, CalendarSeconds(2026, 12, 14, 20, 0), 3600, L"Daily    8:00PM- 9:00PM Ch 7.2 News"},
      {kTimerWeekly, 0x3E, CalendarSeconds(2026, 12, 14, 6, 45), 900, L"M-F      6:45AM- 7:00AM Ch 7.2 News"},
      {kTimerWeekly, 0x1F, CalendarSeconds(2026, 12, 14, 0, 0), 60, L"T-S     12:00AM-12:01AM Ch 7.2 News"},
      {kTimerWeekly, 0x41, CalendarSeconds(2026, 12, 14, 12, 0), 7200, L"S-----S 12:00PM- 2:00PM Ch 7.2 News"},
      {kTimerWeekly, 0x2A, CalendarSeconds(2026, 12, 14, 11, 59), 60, L"-M-W-F- 11:59AM-12:00PM Ch 7.2 News"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::wstring(c.line), Line(Timer(c.mode, c.mask, c.start, c.duration, kSeven2, u"News")));
  SetTimeZone("UTC0");
}

TEST(TimerLine, BoundedAndSafeOnBadRecords) {
  TimerRecord r = Timer(kTimerOnce, 0, CalendarSeconds(2026, 12, 14, 20, 0), 3600, kSeven2, u"News");
  // A short buffer gets the text cut and terminated.
  EXPECT_EQ(std::wstring(L"12/14   "), Line(r, 9));

  // A name that fills its field without a terminator is read no further than the field.
  for (auto& c : r.Name) c = u'n';
  std::wstring line = Line(r);
  EXPECT_EQ(std::wstring(255, L'n'), line.substr(line.size() - 255));

  // Times the calendar conversion cannot take give an empty line; an unknown mode too.
  r.LocalStart = INT64_C(0x7000000000000000);
  EXPECT_EQ(std::wstring(), Line(r));
  r.LocalStart = CalendarSeconds(2026, 12, 14, 20, 0);
  r.Mode = 2;
  EXPECT_EQ(std::wstring(), Line(r));
}

}  // namespace
