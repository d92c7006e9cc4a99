// The tables of one multiplex of the lineup, written with the field-by-field section builders
// of the tables tests: PAT, one PMT per program, and the ATSC PSIP (MGT, TVCT, STT, EIT-0 to
// EIT-3 with Huffman-coded titles, the channels' and events' ETTs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/channel_lineup.h"

using Bytes = std::vector<uint8_t>;

// The sections one PID carries, sent again every `period` seconds.
struct TableCarousel {
  uint16_t pid = 0;
  double period = 1.0;
  std::vector<Bytes> sections;
  bool systemTime = false;  // the STT: its sections are made anew with the current time
};

// Every table of the multiplex but the STT content, which SystemTimeSection gives.
std::vector<TableCarousel> BuildMultiplexTables(const Multiplex& m);

// The STT for a GPS time.
Bytes SystemTimeSection(uint32_t gpsSeconds);

// A multiple_string_structure of one "eng" string: Huffman-coded with the title (0x01) or
// description (0x02) table, in segments of at most 255 bytes; 0x00 writes plain Latin-1.
Bytes AtscText(const std::string& latin1, uint8_t compressionType);
