// A recording as the application's own time-shift sink leaves it: a program stream with the
// MPEG-2 video, the AC-3 audio and, once a second, the channel info of what was on air. The
// channel info items are written here from the text stream's layout, apart from the
// application's own encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/stream_generator.h"

struct RecordedProgramme {
  uint8_t physicalChannel = 0;
  uint16_t major = 0, minor = 0;
  std::u16string channelName;  // at most 15 units
  std::u16string title;        // at most 127
  std::u16string timeLine;     // at most 63
  std::u16string description;  // at most 1,023
  uint8_t signalQuality = 0;
};

// One channel info sample: title, name, extra text (empty), time line, description, numbers,
// signal quality, end.
Bytes ChannelInfoSample(const RecordedProgramme& p);

// `seconds` of the committed streams (repeated as needed) with one sample a second.
Bytes MakeRecording(const ElementaryStreams& es, const RecordedProgramme& p, double seconds);
