// "PSIP.txt": every section of the section store in key order, printed by its table's printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tables/sections/section_store.h"

// What the printers need from the platform: local time texts and the DVB text decoding.
struct PsipDumpServices {
  void (*formatLocalTime)(char* out, size_t capacity, uint32_t unixTime);
  void (*formatGpsTime)(char* out, size_t capacity, uint32_t gpsSeconds);
  size_t (*decodeDvbText)(char16_t* dest, size_t capacity, const uint8_t* text, size_t count);
};

// The dump's text with "\n" line ends.
std::string FormatPsipDump(const SortedList<SectionNode>& store, const PsipDumpServices& services);
// One section's printer output (the walk's header lines aside).
void FormatSection(std::string& out, const uint8_t* section, size_t length, const PsipDumpServices& services);

#ifdef _WIN32
// Writes the section store to "PSIP.txt" in the data folder with CR LF line ends: beside an
// older file, moved over it once whole. False when it could not be written (the older file is
// then left as it was).
bool WritePsipDump(const SortedList<SectionNode>& store);
bool WritePsipDumpTo(const SortedList<SectionNode>& store, const wchar_t* path);
#endif
