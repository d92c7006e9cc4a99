// Reading the committed fixtures of the tables tests (tests/fixtures/tables).
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A file that cannot be opened gives an empty vector and no error, so a wrong name shows up only
// in what the caller checks.
inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUILLON_TABLES_FIXTURES) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadFixtureText(const std::string& name) {
  std::vector<uint8_t> bytes = ReadFixture(name);
  return std::string(bytes.begin(), bytes.end());
}

// The raw sections of a file of sections back to back, each section_length + 3 bytes.
inline std::vector<std::vector<uint8_t>> SplitSections(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> out;
  size_t at = 0;
  while (at + 3 <= bytes.size()) {
    size_t size = ((bytes[at + 1] & 0x0F) << 8 | bytes[at + 2]) + 3;
    // A section cut off at the end of the file is dropped, and those before it are kept. Each size
    // is at least 3, so the loop always advances.
    if (at + size > bytes.size()) break;
    out.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
    at += size;
  }
  return out;
}

// The first whole section carried on `pid` in 188-byte transport packets.
inline std::vector<uint8_t> SectionFromTs(const std::vector<uint8_t>& ts, unsigned pid) {
  std::vector<uint8_t> buffer;
  bool started = false;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if (p[0] != 0x47 || unsigned((p[1] & 0x1F) << 8 | p[2]) != pid || !(p[3] & 0x10)) continue;
    // An adaptation field adds its length byte plus that many bytes: with length 7 the payload
    // starts at 4 + 8 = 12.
    size_t payload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    if (p[1] & 0x40) {
      // A second unit start ends the collection, so the section must be complete in the packets
      // before it.
      if (started) break;
      started = true;
      payload += 1 + p[payload];  // pointer_field
    }
    if (started && payload < 188) buffer.insert(buffer.end(), p + payload, p + 188);
  }
  if (buffer.size() < 3) return {};
  size_t size = ((buffer[1] & 0x0F) << 8 | buffer[2]) + 3;
  if (size > buffer.size()) return {};
  // Drops the stuffing or further sections that follow in the last packet.
  buffer.resize(size);
  return buffer;
}

// Every `text: "..."` of a decoding, in order.
inline std::vector<std::string> OracleTexts(const std::string& decoding) {
  std::vector<std::string> out;
  const std::string marker = "text: \"";
  for (size_t at = decoding.find(marker); at != std::string::npos; at = decoding.find(marker, at)) {
    at += marker.size();
    // The closing quote must be followed by a newline, so quotes inside a text do not end it.
    size_t end = decoding.find("\"\n", at);
    if (end == std::string::npos) break;
    out.push_back(decoding.substr(at, end - at));
  }
  return out;
}
