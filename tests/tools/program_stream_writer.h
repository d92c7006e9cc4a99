// Test material: MPEG-2 program streams as the application's recordings carry them (MPEG-2 video
// in 0xE0, AC-3 in 0xBD sub-stream 0x80, the channel info stream in 0xBD sub-stream 0x1F), and
// recording list files (".lst"). Written from the standard's layouts, independently of the
// readers under test. Clocks are 27 MHz ticks; -1 leaves a PES without a PTS.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class ProgramStreamWriter {
 public:
  // Each call writes one pack (header with the given SCR, no stuffing) holding one PES packet.
  void Video(const uint8_t* data, size_t size, int64_t scr, int64_t pts = -1) {
    Pack(scr);
    Pes(0xE0, nullptr, 0, data, size, pts);
  }
  void Ac3(const uint8_t* data, size_t size, int64_t scr, int64_t pts = -1, uint8_t subStream = 0x80) {
    const uint8_t header[4] = {subStream, 1, 0, 1};
    Pack(scr);
    Pes(0xBD, header, 4, data, size, pts);
  }
  void Text(const uint8_t* data, size_t size, int64_t scr, int64_t pts = -1, uint8_t streamId = 0xBD) {
    const uint8_t header[1] = {0x1F};
    Pack(scr);
    Pes(streamId, header, 1, data, size, pts);
  }
  // A pack with a padding packet of `size` payload bytes.
  void Padding(size_t size, int64_t scr) {
    Pack(scr);
    Put({0, 0, 1, 0xBE, uint8_t(size >> 8), uint8_t(size)});
    bytes.insert(bytes.end(), size, 0xFF);
  }
  // Raw bytes, for malformed material.
  void Put(std::initializer_list<uint8_t> raw) { bytes.insert(bytes.end(), raw); }
  void Put(const std::vector<uint8_t>& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }

  // An MPEG-2 pack header: '01', SCR base and extension with their markers, mux rate, '11',
  // `stuffing` bytes of 0xFF.
  void Pack(int64_t scr, unsigned stuffing = 0) {
    uint64_t base = uint64_t(scr) / 300, ext = uint64_t(scr) % 300;
    Put({0, 0, 1, 0xBA});
    bytes.push_back(uint8_t(0x40 | (base >> 27 & 0x38) | 0x04 | (base >> 28 & 0x03)));
    bytes.push_back(uint8_t(base >> 20));
    bytes.push_back(uint8_t((base >> 12 & 0xF8) | 0x04 | (base >> 13 & 0x03)));
    bytes.push_back(uint8_t(base >> 5));
    bytes.push_back(uint8_t((base << 3 & 0xF8) | 0x04 | (ext >> 7 & 0x03)));
    bytes.push_back(uint8_t(ext << 1 | 1));
    const uint32_t muxRate = 25200;  // 10.08 Mbit/s in 50-byte units
    bytes.push_back(uint8_t(muxRate >> 14));
    bytes.push_back(uint8_t(muxRate >> 6));
    bytes.push_back(uint8_t(muxRate << 2 | 3));
    bytes.push_back(uint8_t(0xF8 | stuffing));
    bytes.insert(bytes.end(), stuffing, 0xFF);
  }

  // A PES packet with an MPEG-2 header: PTS when given, then the sub-stream header and data.
  void Pes(uint8_t streamId, const uint8_t* sub, size_t subSize, const uint8_t* data, size_t size, int64_t pts) {
    size_t headerData = pts >= 0 ? 5 : 0;
    size_t length = 3 + headerData + subSize + size;
    Put({0, 0, 1, streamId, uint8_t(length >> 8), uint8_t(length)});
    bytes.push_back(0x81);  // '10', original
    bytes.push_back(pts >= 0 ? 0x80 : 0x00);
    bytes.push_back(uint8_t(headerData));
    if (pts >= 0) PutTimestamp(0x2, uint64_t(pts) / 300);
    bytes.insert(bytes.end(), sub, sub + subSize);
    bytes.insert(bytes.end(), data, data + size);
  }

  void PutTimestamp(uint8_t prefix, uint64_t t) {
    bytes.push_back(uint8_t(prefix << 4 | (t >> 29 & 0x0E) | 1));
    bytes.push_back(uint8_t(t >> 22));
    bytes.push_back(uint8_t(t >> 14 | 1));
    bytes.push_back(uint8_t(t >> 7));
    bytes.push_back(uint8_t(t << 1 | 1));
  }

  std::vector<uint8_t> bytes;
};

// Interleaves elementary streams into a program stream over `seconds`: video and AC-3 in
// payloads of at most `chunk` bytes (so every 2,048-byte block holds a whole pack header), the
// SCR rising evenly with the position, each payload's PTS a fixed delay after its SCR, and each
// channel info sample at its own second. `firstScr` starts the clock.
struct RecordingMaterial {
  std::vector<uint8_t> video, ac3;
  std::vector<std::vector<uint8_t>> texts;  // one channel info sample a second
  double seconds = 1.0;
  int64_t firstScr = 27000000;
  int64_t ptsDelay = 27000000 / 5;  // 200 ms
  size_t chunk = 2000;
};

// `textPts`, when given, receives the PTS each channel info sample was written with.
inline std::vector<uint8_t> WriteRecording(const RecordingMaterial& m, std::vector<int64_t>* textPts = nullptr) {
  ProgramStreamWriter w;
  size_t v = 0, a = 0, t = 0;
  const double total = double(m.video.size() + m.ac3.size()) + 1;
  const int64_t span = int64_t(m.seconds * 27000000);
  auto clockAt = [&](size_t done) { return m.firstScr + int64_t(double(done) / total * double(span)); };
  while (v < m.video.size() || a < m.ac3.size()) {
    int64_t scr = clockAt(v + a);
    // Channel info samples go out once their second has come.
    while (t < m.texts.size() && m.firstScr + int64_t(t) * 27000000 <= scr) {
      w.Text(m.texts[t].data(), m.texts[t].size(), scr, scr + m.ptsDelay);
      if (textPts) textPts->push_back((scr + m.ptsDelay) / 300 * 300);  // the PTS is 90 kHz
      ++t;
    }
    // Keep both streams at the same relative position.
    bool videoNext = a >= m.ac3.size() ||
                     (v < m.video.size() && double(v) / double(m.video.size()) <= double(a) / double(m.ac3.size()));
    if (videoNext) {
      size_t n = std::min(m.chunk, m.video.size() - v);
      w.Video(m.video.data() + v, n, scr, scr + m.ptsDelay);
      v += n;
    } else {
      size_t n = std::min(m.chunk, m.ac3.size() - a);
      w.Ac3(m.ac3.data() + a, n, scr, scr + m.ptsDelay);
      a += n;
    }
  }
  while (t < m.texts.size()) {
    int64_t scr = clockAt(v + a);
    w.Text(m.texts[t].data(), m.texts[t].size(), scr, scr + m.ptsDelay);
    if (textPts) textPts->push_back((scr + m.ptsDelay) / 300 * 300);  // the PTS is 90 kHz
    ++t;
  }
  w.Put({0, 0, 1, 0xB9});
  return std::move(w.bytes);
}

// A recording list file's 4,272 bytes, little-endian, as a time-shift writer leaves them.
struct ListFile {
  int32_t newest = 0, oldest = 0, count = 0, changeCounter = 0;
  std::u16string names[8];

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(4272, 0);
    auto put = [&](size_t at, int32_t value) {
      for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    };
    put(0, newest);
    put(4, oldest);
    put(8, count);
    put(12, changeCounter);
    for (size_t k = 0; k < 8; ++k) {
      size_t at = 16 + k * 532 + 12;
      for (size_t i = 0; i < names[k].size() && i < 260; ++i) {
        out[at + 2 * i] = uint8_t(names[k][i]);
        out[at + 2 * i + 1] = uint8_t(names[k][i] >> 8);
      }
    }
    return out;
  }
};
