// One line of the timers list per timer.
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <iterator>

#include "app/timer_table.h"

namespace {

// The local counts are broken down with UTC rules; false when the run-time cannot convert them.
bool BreakDown(int64_t seconds, struct tm* out) {
#ifdef _WIN32
  __time64_t t = seconds;
  return _gmtime64_s(out, &t) == 0;
#else
  time_t t = time_t(seconds);
  return gmtime_r(&t, out) != nullptr;
#endif
}

int Hour12(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }
const wchar_t* AmPm(int hour) { return hour < 12 ? L"AM" : L"PM"; }

}  // namespace

size_t FormatTimerLine(const TimerRecord& record, wchar_t* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = 0;
  if (record.Mode != kTimerOnce && record.Mode != kTimerWeekly) return 0;

  struct tm from {
  }, to{};
  if (!BreakDown(record.LocalStart, &from) || !BreakDown(AddSeconds(record.LocalStart, record.Duration), &to)) return 0;

  // The stored name may come from a damaged file: read no further than its field.
  wchar_t name[std::size(record.Name)];
  size_t n = 0;
  for (; n + 1 < std::size(record.Name) && record.Name[n]; ++n) name[n] = wchar_t(record.Name[n]);
  name[n] = 0;

  uint64_t key = record.Channel.key.value;
  int major = int((key >> 32) & 0xFFFF);
  int minor = int((key >> 8) & 0xFFFF);

  int written;
  if (record.Mode == kTimerOnce) {
    written = swprintf(out, capacity, L"%02d/%02d   %2d:%02d%ls-%2d:%02d%ls Ch %d.%d %ls", from.tm_mon + 1,
                       from.tm_mday, Hour12(from.tm_hour), from.tm_min, AmPm(from.tm_hour), Hour12(to.tm_hour),
                       to.tm_min, AmPm(to.tm_hour), major, minor, name);
  } else {
    wchar_t days[8];
    switch (record.WeekdayMask) {
      case 0x7F:
        std::wcscpy(days, L"Daily  ");
        break;
      case 0x3E:
        std::wcscpy(days, L"M-F    ");
        break;
      case 0x1F:
        std::wcscpy(days, L"T-S    ");
        break;
      default:
        for (int k = 0; k < 7; ++k) days[k] = (record.WeekdayMask & (0x40 >> k)) ? L"SMTWTFS"[k] : L'-';
        days[7] = 0;
    }
    written =
        swprintf(out, capacity, L"%ls %2d:%02d%ls-%2d:%02d%ls Ch %d.%d %ls", days, Hour12(from.tm_hour), from.tm_min,
                 AmPm(from.tm_hour), Hour12(to.tm_hour), to.tm_min, AmPm(to.tm_hour), major, minor, name);
  }
  out[capacity - 1] = 0;
  if (written < 0) {
    // glibc answers -1 when the text does not fit; the cut text stays terminated.
    return std::wcslen(out);
  }
  return size_t(written) < capacity ? size_t(written) : capacity - 1;
}
