// Builds table sections for tests: header fields, a body, section_length and the CRC filled in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/crc32_mpeg2.h"

// Set the header fields, append the body through the chained calls, then call Build, which changes
// nothing in the builder and can be repeated.
struct SectionBuilder {
  uint8_t tableId = 0;
  uint16_t extension = 0;  // table_id_extension: transport_stream_id, program_number, source_id...
  uint8_t version = 0;
  bool currentNext = true;
  uint8_t sectionNumber = 0, lastSectionNumber = 0;
  uint8_t protocolVersion = 0;  // ATSC tables carry it as the first body byte; add it yourself
  bool longForm = true;
  std::vector<uint8_t> body;

  SectionBuilder& Bytes(std::initializer_list<int> bytes) {
    for (int b : bytes) body.push_back(uint8_t(b));
    return *this;
  }
  // High byte first, as table sections need; bits above the lower 16 are dropped.
  SectionBuilder& U16(unsigned v) { return Bytes({int(v >> 8 & 0xFF), int(v & 0xFF)}); }
  SectionBuilder& U32(uint32_t v) {
    return Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
  }
  SectionBuilder& Append(const std::vector<uint8_t>& more) {
    body.insert(body.end(), more.begin(), more.end());
    return *this;
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> s;
    s.push_back(tableId);
    // section_length counts what follows its own field: the 5 remaining long header bytes, the
    // body and the 4 CRC bytes. A body of 4 bytes in long form gives 13. The field has 12 bits, so
    // a larger body would lose the top of its length.
    size_t sectionLength = body.size() + 4 + (longForm ? 5 : 0);
    s.push_back(uint8_t((longForm ? 0xB0 : 0x30) | (sectionLength >> 8 & 0x0F)));
    s.push_back(uint8_t(sectionLength & 0xFF));
    if (longForm) {
      s.push_back(uint8_t(extension >> 8));
      s.push_back(uint8_t(extension));
      // Version 3 with currentNext set gives 0xC0 | 6 | 1, or 0xC7.
      s.push_back(uint8_t(0xC0 | (version & 0x1F) << 1 | (currentNext ? 1 : 0)));
      s.push_back(sectionNumber);
      s.push_back(lastSectionNumber);
    }
    s.insert(s.end(), body.begin(), body.end());
    // Covers every byte before it, so it must come after the body.
    uint32_t crc = Crc32Mpeg2(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
    return s;
  }
};
