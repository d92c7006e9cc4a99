/*
 * Builds a recording in memory: the programme's channel info is packed once into tagged items, the
 * elementary streams are repeated whole until they cover the asked time, and WriteRecording
 * receives both with one copy of the sample per second.
 */
#include "tests/tools/recorded_programme.h"

#include "tests/tools/program_stream_writer.h"

namespace {

// Six bits of tag, then ten of length: tag 7 with length 1023 gives 0x1F 0xFF. Higher length bits
// would be lost.
void Header(Bytes& out, unsigned tag, unsigned length) {
  out.push_back(uint8_t(tag << 2 | (length >> 8 & 3)));
  out.push_back(uint8_t(length));
}

// The length counts UTF-16 units, so 127 units take 254 bytes, high byte first.
void Text(Bytes& out, unsigned tag, const std::u16string& text, size_t limit) {
  const size_t n = std::min(text.size(), limit);
  Header(out, tag, unsigned(n));
  for (size_t i = 0; i < n; ++i) {
    out.push_back(uint8_t(text[i] >> 8));
    out.push_back(uint8_t(text[i]));
  }
}

}  // namespace

Bytes ChannelInfoSample(const RecordedProgramme& p) {
  Bytes out;
  Text(out, 3, p.title, 127);
  Text(out, 2, p.channelName, 15);
  Text(out, 6, u"", 31);
  Text(out, 5, p.timeLine, 63);
  Text(out, 7, p.description, 1023);
  Header(out, 8, 5);
  out.insert(out.end(),
             {p.physicalChannel, uint8_t(p.major >> 8), uint8_t(p.major), uint8_t(p.minor >> 8), uint8_t(p.minor)});
  Header(out, 4, 4);  // the signal item declares 4 and carries one byte
  out.push_back(p.signalQuality);
  Header(out, 0, 0);
  return out;
}

Bytes MakeRecording(const ElementaryStreams& es, const RecordedProgramme& p, double seconds) {
  RecordingMaterial m;
  const double esSeconds = double(es.videoUnits.pictures.size()) * es.videoUnits.frameTicks / 90000.0;
  // Rounds up to whole passes: 5 s of a 2 s stream gives int(3.499) = 3, so six samples follow.
  const int passes = int(seconds / esSeconds + 0.999);
  for (int i = 0; i < passes; ++i) {
    m.video.insert(m.video.end(), es.video.begin(), es.video.end());
    m.ac3.insert(m.ac3.end(), es.audio.begin(), es.audio.end());
  }
  m.seconds = passes * esSeconds;
  const Bytes sample = ChannelInfoSample(p);
  for (int s = 0; s < int(m.seconds); ++s) m.texts.push_back(sample);
  return WriteRecording(m);
}
