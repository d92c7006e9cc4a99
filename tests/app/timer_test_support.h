// Calendar helpers for the timer tests, independent of the code under test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>

// Seconds since 1970 of a calendar date and time read as UTC (days-from-civil).
inline int64_t CalendarSeconds(int y, int m, int d, int hour = 0, int minute = 0) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (era * 146097 + doe - 719468) * 86400 + hour * 3600 + minute * 60;
}

// The run-time's time zone; msvcrt reads TZ in its own form ("UTC0", "EST5EDT").
inline void SetTimeZone(const char* tz) {
#ifdef _WIN32
  _putenv_s("TZ", tz);
  _tzset();
#else
  setenv("TZ", tz, 1);
  tzset();
#endif
}
