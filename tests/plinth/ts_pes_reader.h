// Reads the video PES packets (stream id 0xE0) of a transport stream: payload bytes and the
// presentation time in 100-ns units (-1 without one). Enough for ffmpeg's one-picture-per-PES
// output; not a general demultiplexer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Steps through the stream in 188-byte packets, gathers the payload of one PID in a buffer and
// turns that buffer into a unit when the next video PES packet starts on the same PID. The last
// one has no successor, so the end of the input closes it.
struct PesUnit {
  int64_t time = -1;
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

inline std::vector<PesUnit> ReadVideoPes(const std::vector<uint8_t>& ts) {
  std::vector<PesUnit> units;
  std::vector<uint8_t> pes;
  int pid = -1;
  auto finish = [&]() {
    if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] != 0xE0) return;
    PesUnit unit;
    // Nine fixed bytes, then as many optional ones as the ninth byte says.
    size_t header = 9 + pes[8];
    if ((pes[7] & 0x80) && pes.size() >= 14) {
      // The 33-bit time stamp is spread over five bytes; the masks and shifts drop the marker bits
      // between its parts.
      int64_t pts = (int64_t(pes[9] & 0x0E) << 29) | (int64_t(pes[10]) << 22) | (int64_t(pes[11] & 0xFE) << 14) |
                    (int64_t(pes[12]) << 7) | (pes[13] >> 1);
      // From 90 kHz ticks to 100-ns units: 90000 becomes 10000000, one second.
      unit.time = pts * 1000 / 9;
    }
    if (header <= pes.size()) unit.data.assign(pes.begin() + long(header), pes.end());
    units.push_back(std::move(unit));
  };
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if (p[0] != 0x47) continue;
    int this_pid = ((p[1] & 0x1F) << 8) | p[2];
    bool start = (p[1] & 0x40) != 0;
    int control = (p[3] >> 4) & 3;
    size_t offset = 4;
    // Skips the adaptation field and its length byte: a length of 7 puts the payload at 12.
    if (control & 2) offset += 1 + p[4];
    if (!(control & 1) || offset >= 188) continue;
    if (start && offset + 4 <= 188 && p[offset] == 0 && p[offset + 1] == 0 && p[offset + 2] == 1 &&
        p[offset + 3] == 0xE0) {
      if (pid == this_pid) finish();
      pid = this_pid;
      pes.clear();
    }
    if (this_pid == pid) pes.insert(pes.end(), p + offset, p + 188);
  }
  finish();
  return units;
}
