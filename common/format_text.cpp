/*
 * Formats text into a caller's fixed buffer and turns Unix or GPS seconds into local date strings.
 * The variadic functions only gather their arguments; the va_list ones do the cutting, terminating
 * and counting. Both time functions widen their seconds to 64 bits and meet in one helper, which
 * prints through the narrow path.
 */
#include "common/format_text.h"

#include <cstdio>
#include <ctime>
#include <cwchar>

#include "common/gps_time.h"

int FormatTextV(char* out, size_t capacity, const char* format, va_list args) {
  if (!out || capacity == 0) return 0;
  int n = vsnprintf(out, capacity, format, args);
  out[capacity - 1] = '\0';
  // After a failed conversion the buffer may hold partial text, so it is emptied to match the
  // returned 0.
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  // vsnprintf answers the full length even when it cut the text, so 30 characters for a 24-byte
  // buffer are reported as 23.
  return size_t(n) < capacity ? n : int(capacity - 1);
}

int FormatText(char* out, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatTextV(out, capacity, format, args);
  va_end(args);
  return n;
}

int FormatWideV(wchar_t* out, size_t capacity, const wchar_t* format, va_list args) {
  if (!out || capacity == 0) return 0;
  // MinGW's C99 vswprintf cuts, terminates and answers the full length, like vsnprintf.
  int n = vswprintf(out, capacity, format, args);
  out[capacity - 1] = L'\0';
  if (n < 0) {
    out[0] = L'\0';
    return 0;
  }
  return size_t(n) < capacity ? n : int(capacity - 1);
}

int FormatWide(wchar_t* out, size_t capacity, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatWideV(out, capacity, format, args);
  va_end(args);
  return n;
}

namespace {

void FormatLocalSeconds(char* out, size_t capacity, int64_t unixTime) {
  time_t t = time_t(unixTime);
  struct tm local;
  if (localtime_s(&local, &t) != 0) {
    FormatText(out, capacity, "%s", "");
    return;
  }
  // tm_year counts from 1900 and tm_mon from 0. A negative tm_isdst means unknown and gets no
  // suffix.
  FormatText(out, capacity, "%04d-%02d-%02d %02d:%02d:%02d%s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec, local.tm_isdst > 0 ? " dst" : "");
}

}  // namespace

void FormatLocalTime(char* out, size_t capacity, uint32_t unixTime) { FormatLocalSeconds(out, capacity, unixTime); }

// GPS seconds plus the epoch offset can pass 2^32 (from 2106 on): kept 64 bits wide.
void FormatGpsTime(char* out, size_t capacity, uint32_t gpsSeconds) {
  FormatLocalSeconds(out, capacity, GpsToUnix(gpsSeconds));
}

void Trace(const char*, ...) {}
