// Reads ffmpeg's SCC output: one line per displayed frame that carried field-1 pairs, as
// "hh:mm:ss:ff<tab>xxxx xxxx ...".
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Turns SCC text into frame numbers with their bytes, passing over lines that do not begin with a
// time code, such as a header or a blank line.
struct SccLine {
  int frame = 0;
  std::vector<uint8_t> bytes;
};

inline std::vector<SccLine> ParseScc(const std::string& text) {
  std::vector<SccLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int h, m, s, f;
    char sep;
    if (std::sscanf(line.c_str(), "%d:%d:%d%c%d", &h, &m, &s, &sep, &f) != 5) continue;
    SccLine out;
    // Counts 30 frames to the second with no drop-frame correction: 00:00:02:05 is frame 65.
    out.frame = ((h * 60 + m) * 60 + s) * 30 + f;
    std::istringstream words(line.substr(line.find('\t') + 1));
    std::string word;
    while (words >> word) {
      unsigned value = std::stoul(word, nullptr, 16);
      // High byte first: "942c" gives 0x94, then 0x2C.
      out.bytes.push_back(uint8_t(value >> 8));
      out.bytes.push_back(uint8_t(value));
    }
    lines.push_back(std::move(out));
  }
  return lines;
}
