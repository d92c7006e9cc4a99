// Cuts the committed elementary streams into the units a multiplexer sends: MPEG-2 video pictures
// with their display order, and AC-3 sync frames. Enough of each syntax to time the units; the
// bytes themselves are passed on untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One coded picture: from the first sequence, GOP or picture header before it up to the next
// such header (a sequence end code is left out).
struct VideoPicture {
  size_t offset = 0;
  size_t size = 0;
  int display = 0;  // index in display order within the stream
  bool intra = false;
};

struct VideoStream {
  std::vector<VideoPicture> pictures;  // in coded order
  uint32_t frameTicks = 0;             // picture period in 90 kHz ticks
  uint16_t width = 0, height = 0;
  bool reordered = false;  // B pictures: decoding runs one picture ahead of display
};

// False with a reason when the stream has no sequence header, no pictures or a frame rate
// outside the MPEG-2 table.
bool SplitMpeg2Video(const Bytes& es, VideoStream& out, std::string& error);

struct AudioFrame {
  size_t offset = 0;
  size_t size = 0;
};

struct AudioStream {
  std::vector<AudioFrame> frames;
  uint32_t frameTicks = 0;  // 1,536 samples in 90 kHz ticks
};

// AC-3 at 48 kHz, the rate of every broadcast stream the tests use.
bool SplitAc3(const Bytes& es, AudioStream& out, std::string& error);

bool ReadFileBytes(const std::string& path, Bytes& out);
bool WriteFileBytes(const std::string& path, const Bytes& data);
