// Bounded printf-style formatting: a result that does not fit is cut and always terminated.
// Wide formats follow C99: %ls for wide strings, %hs for narrow ones.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Characters written, not counting the terminator.
int FormatText(char* out, size_t capacity, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
int FormatTextV(char* out, size_t capacity, const char* format, va_list args);
int FormatWide(wchar_t* out, size_t capacity, const wchar_t* format, ...);
int FormatWideV(wchar_t* out, size_t capacity, const wchar_t* format, va_list args);

// "%04d-%02d-%02d %02d:%02d:%02d%s" in local time, " dst" while daylight saving time is in force.
// The buffer should hold 24 bytes; a smaller one gets the text cut.
void FormatLocalTime(char* out, size_t capacity, uint32_t unixTime);
void FormatGpsTime(char* out, size_t capacity, uint32_t gpsSeconds);

// Diagnostics nobody sees: the program's traces call it and it discards them.
void Trace(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
