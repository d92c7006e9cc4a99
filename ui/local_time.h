// Local calendar time of the guide and the timers. The platform gives the conversions (the time
// zone's rules of the date in question, daylight saving time included); the arithmetic on
// calendar values is platform-free.
#pragma once

#include <cstdint>

// "Now" of the user interface, in Unix seconds; tests set their own clock. Null restores the
// system clock.
using ClockSource = uint32_t (*)();
void SetClockSource(ClockSource clock);
uint32_t CurrentTime();

struct LocalCalendar {
  int year;     // e.g. 2019
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour;     // 0 to 23
  int minute;
  int second;
};

// UTC seconds since 1970 to the local calendar time of that moment; false when the time cannot
// be shown.
bool ToLocalCalendar(int64_t unixTime, LocalCalendar* local);
// A local calendar time back to UTC seconds since 1970, with the rules in force on that date.
bool LocalCalendarToUnix(const LocalCalendar& local, int64_t* unixTime);

// A calendar time counted in seconds since 1970-01-01 00:00 as if it were UTC (the timers' local
// start).
int64_t CalendarSeconds(const LocalCalendar& calendar);
// The calendar of such a count (UTC rules applied).
LocalCalendar CalendarFromSeconds(int64_t seconds);

// The local calendar time of a UTC moment counted as CalendarSeconds does; false as for
// ToLocalCalendar.
bool LocalSeconds(int64_t unixTime, int64_t* localSeconds);

// "AM"/"PM" and the 12-hour clock (0 and 12 show as 12).
inline int Hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }
inline const char* AmPm(int hour) { return hour < 12 ? "AM" : "PM"; }
// "Sun" to "Sat".
const char* WeekdayName(int weekday);
