/*
 * Finds unit boundaries in raw MPEG-2 video and AC-3 by reading just the header fields that timing
 * needs, and reads and writes whole files. The results hold offsets and sizes into the caller's
 * bytes, not copies, so that buffer must be kept beside them. Both splitters reset their output
 * first; after a false return it may hold a partial result.
 */
#include "tests/tools/elementary_streams.h"

#include <cstdio>

namespace {

constexpr uint8_t kPictureStart = 0x00, kSequenceHeader = 0xB3, kSequenceEnd = 0xB7, kGroupStart = 0xB8;

// Picture periods of frame_rate_code 1 to 8 in 90 kHz ticks.
constexpr uint32_t kFrameTicks[9] = {0, 3754, 3750, 3600, 3003, 3000, 1800, 1502, 1500};

// Reads three bytes from `at` without a bounds check; the caller's loop condition keeps them in
// range.
bool IsStartCode(const Bytes& es, size_t at) { return es[at] == 0 && es[at + 1] == 0 && es[at + 2] == 1; }

}  // namespace

bool SplitMpeg2Video(const Bytes& es, VideoStream& out, std::string& error) {
  out = VideoStream{};
  size_t unitStart = SIZE_MAX;  // first header of the picture being collected
  int picturesBeforeGroup = 0, coded = 0;
  auto close = [&](size_t end) {
    // Size 0 marks a picture still open. The first header after it sets the size, and further
    // headers before the next picture change nothing.
    if (!out.pictures.empty() && out.pictures.back().size == 0)
      out.pictures.back().size = end - out.pictures.back().offset;
  };
  for (size_t at = 0; at + 6 <= es.size(); ++at) {
    if (!IsStartCode(es, at)) continue;
    const uint8_t code = es[at + 3];
    if (code == kSequenceHeader || code == kGroupStart || code == kPictureStart || code == kSequenceEnd) {
      close(at);
      if (unitStart == SIZE_MAX) unitStart = at;
    }
    // The loop guarantees six bytes, enough for a picture header, but the frame rate code is in
    // the eighth.
    if (code == kSequenceHeader && at + 8 <= es.size()) {
      // Width and height are 12 bits each and share the middle byte: 2D 01 E0 gives 0x2D0 = 720
      // and 0x1E0 = 480.
      out.width = uint16_t(es[at + 4] << 4 | es[at + 5] >> 4);
      out.height = uint16_t((es[at + 5] & 0x0F) << 8 | es[at + 6]);
      const int rateCode = es[at + 7] & 0x0F;
      if (rateCode < 1 || rateCode > 8) {
        error = "frame_rate_code " + std::to_string(rateCode) + " is not an MPEG-2 frame rate";
        return false;
      }
      // Codes 1 and 7 have no whole tick count: 3753.75 and 1501.5 are rounded up in the table.
      out.frameTicks = kFrameTicks[rateCode];
    } else if (code == kGroupStart) {
      picturesBeforeGroup = coded;
    } else if (code == kPictureStart) {
      const int temporalReference = es[at + 4] << 2 | es[at + 5] >> 6;
      const int codingType = es[at + 5] >> 3 & 7;
      VideoPicture p;
      p.offset = unitStart;
      // temporal_reference starts again at 0 in each group, so the pictures coded before the group
      // are added: 15 before it and a reference of 2 give display 17.
      p.display = picturesBeforeGroup + temporalReference;
      p.intra = codingType == 1;
      out.reordered |= codingType == 3;
      out.pictures.push_back(p);
      ++coded;
      unitStart = SIZE_MAX;
    } else if (code == kSequenceEnd) {
      unitStart = SIZE_MAX;  // the end code itself is dropped
      close(at);
    }
  }
  if (!out.pictures.empty() && out.pictures.back().size == 0)
    out.pictures.back().size = es.size() - out.pictures.back().offset;
  // Every accepted rate code gives a nonzero period, so 0 means that no sequence header was read.
  if (out.frameTicks == 0) {
    error = "no MPEG-2 sequence header";
    return false;
  }
  if (out.pictures.empty() || !out.pictures.front().intra) {
    error = "the stream does not start with an intra picture";
    return false;
  }
  return true;
}

bool SplitAc3(const Bytes& es, AudioStream& out, std::string& error) {
  // 16-bit words per frame by frame size code at 48 kHz (A/52 Table 5.18).
  static constexpr uint16_t kWords48k[38] = {64,  64,  80,  80,  96,  96,  112,  112,  128,  128,  160,  160, 192,
                                             192, 224, 224, 256, 256, 320, 320,  384,  384,  448,  448,  512, 512,
                                             640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280};
  out = AudioStream{};
  out.frameTicks = 1536 * 90000 / 48000;
  size_t at = 0;
  while (at + 5 <= es.size()) {
    if (es[at] != 0x0B || es[at + 1] != 0x77) {
      error = "no AC-3 sync word at byte " + std::to_string(at);
      return false;
    }
    const int fscod = es[at + 4] >> 6, sizeCode = es[at + 4] & 0x3F;
    if (fscod != 0 || sizeCode >= 38) {
      error = "AC-3 frame at byte " + std::to_string(at) + " is not a 48 kHz frame";
      return false;
    }
    // The table counts 16-bit words: size code 20 is 384 words, so 768 bytes. The smallest entry
    // is 128 bytes, so the loop always moves on.
    const size_t size = size_t(kWords48k[sizeCode]) * 2;
    if (at + size > es.size()) break;  // a cut last frame is left out
    out.frames.push_back({at, size});
    at += size;
  }
  if (out.frames.empty()) {
    error = "no AC-3 frames";
    return false;
  }
  return true;
}

bool ReadFileBytes(const std::string& path, Bytes& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
  // and it must be asked before the file is closed.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFileBytes(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first so that the file is closed even after a short write. It also flushes the
  // buffer, so a write error may show only here.
  return std::fclose(f) == 0 && ok;
}
