// The committed demultiplexer fixtures (tests/fixtures/demux), read whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// QUILLON_DEMUX_FIXTURES must be defined by the build as the directory path.
inline std::vector<uint8_t> ReadFixture(const char* name) {
  std::string path = std::string(QUILLON_DEMUX_FIXTURES) + "/" + name;
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file gives the same empty vector as an empty one, so callers should check empty().
  if (!f) return data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
  std::fclose(f);
  return data;
}
