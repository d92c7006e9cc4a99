// The host build's conversions: the C library's time zone (TZ).
#include <ctime>

#include "ui/local_time.h"

bool ToLocalCalendar(int64_t unixTime, LocalCalendar* local) {
  time_t t = time_t(unixTime);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return false;
  *local = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

bool LocalCalendarToUnix(const LocalCalendar& local, int64_t* unixTime) {
  struct tm tm {};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // the rules of that date decide
  time_t t = mktime(&tm);
  if (t == time_t(-1)) return false;
  *unixTime = int64_t(t);
  return true;
}
