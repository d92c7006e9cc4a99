/*
 * Converts between calendar fields and a count of seconds without any time zone, and holds the
 * replaceable clock of the user interface. DaysFromCivil and CalendarFromSeconds are inverses that
 * work in 400-year eras of 146097 days. LocalSeconds puts the platform's ToLocalCalendar in front,
 * and that is where the time zone comes in.
 */
#include "ui/local_time.h"

#include <ctime>

namespace {

uint32_t SystemNow() { return uint32_t(time(nullptr)); }
ClockSource g_clock = SystemNow;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Rounds down where plain division rounds toward zero: -1 by 86400 gives -1, so the time of day in
// CalendarFromSeconds stays between 0 and 86399.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

void SetClockSource(ClockSource clock) { g_clock = clock ? clock : SystemNow; }
uint32_t CurrentTime() { return g_clock(); }

int64_t CalendarSeconds(const LocalCalendar& c) {
  return DaysFromCivil(c.year, c.month, c.day) * 86400 + int64_t(c.hour) * 3600 + int64_t(c.minute) * 60 + c.second;
}

LocalCalendar CalendarFromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  // Civil date from days (the inverse of DaysFromCivil).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  LocalCalendar c{};
  c.day = int(doy - (153 * mp + 2) / 5 + 1);
  c.month = int(mp < 10 ? mp + 3 : mp - 9);
  c.year = int(yoe + era * 400 + (c.month <= 2));
  int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
  // The remainder can be negative for early dates: day -5 gives -1, which becomes 6, a Saturday.
  c.weekday = int(weekday < 0 ? weekday + 7 : weekday);
  c.hour = int(rest / 3600);
  c.minute = int(rest % 3600 / 60);
  c.second = int(rest % 60);
  return c;
}

bool LocalSeconds(int64_t unixTime, int64_t* localSeconds) {
  LocalCalendar local;
  if (!ToLocalCalendar(unixTime, &local)) return false;
  *localSeconds = CalendarSeconds(local);
  return true;
}

const char* WeekdayName(int weekday) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return weekday >= 0 && weekday < 7 ? kNames[weekday] : "";
}
