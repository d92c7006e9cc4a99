// The Windows conversions: the system's time zone with the rules of the date converted (so a
// summer date converts with the summer bias whatever today is).
#include <windows.h>

#include "ui/local_time.h"

namespace {

constexpr int64_t kFileTimeUnixEpoch = 11644473600;  // seconds from 1601-01-01 to 1970-01-01

bool UnixToSystemTime(int64_t unixTime, SYSTEMTIME* out) {
  if (unixTime < -kFileTimeUnixEpoch) return false;
  ULARGE_INTEGER ticks;
  ticks.QuadPart = uint64_t(unixTime + kFileTimeUnixEpoch) * 10000000ull;
  FILETIME ft = {ticks.LowPart, ticks.HighPart};
  return FileTimeToSystemTime(&ft, out);
}

}  // namespace

bool ToLocalCalendar(int64_t unixTime, LocalCalendar* local) {
  SYSTEMTIME utc, st;
  if (!UnixToSystemTime(unixTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &st)) return false;
  *local = {st.wYear, st.wMonth, st.wDay, st.wDayOfWeek, st.wHour, st.wMinute, st.wSecond};
  return true;
}

bool LocalCalendarToUnix(const LocalCalendar& local, int64_t* unixTime) {
  if (local.year < 1601 || local.year > 30827) return false;
  SYSTEMTIME st = {WORD(local.year), WORD(local.month),  WORD(local.weekday), WORD(local.day),
                   WORD(local.hour), WORD(local.minute), WORD(local.second),  0};
  SYSTEMTIME utc;
  FILETIME ft;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc) || !SystemTimeToFileTime(&utc, &ft)) return false;
  ULARGE_INTEGER ticks = {{ft.dwLowDateTime, ft.dwHighDateTime}};
  *unixTime = int64_t(ticks.QuadPart / 10000000ull) - kFileTimeUnixEpoch;
  return true;
}
